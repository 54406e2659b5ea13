// Evaluations per second of typical template formulas: a data item alone (a label), a grid
// cell multiplying two detail fields, and the uppercase amount of a header value.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include "formula/evaluator.h"
#include "formula/header_values.h"

using namespace tovana::formula;

namespace {

// Answers like a print job's lookup: detail fields as numbers, header values as texts.
class GoodsLineResolver : public ItemResolver {
  public:
    QString GetItemValue(QStringView name, QStringView) override {
        if (name == u"数量")
            return quantity_;
        if (name == u"单价")
            return price_;
        if (name == u"收件人姓名")
            return recipient_;
        return u'\'' + name.toString();
    }

  private:
    QString quantity_ = QStringLiteral("3");
    QString price_ = QStringLiteral("12.5");
    QString recipient_ = QStringLiteral("'张三");
};

void Run(benchmark::State& state, const QString& formula, ItemResolver* resolver, const QString& expected) {
    SumList sums;
    if (EvalFormula(formula, u"", &sums, resolver) != expected) {
        state.SkipWithError("unexpected result");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EvalFormula(formula, u"", &sums, resolver));
    state.SetItemsProcessed(state.iterations());
}

void BM_DataItemAlone(benchmark::State& state) {
    GoodsLineResolver resolver;
    Run(state, QStringLiteral("收件人姓名"), &resolver, QStringLiteral("'张三"));
}
BENCHMARK(BM_DataItemAlone);

void BM_GridCellQuantityTimesPrice(benchmark::State& state) {
    GoodsLineResolver resolver;
    Run(state, QStringLiteral("数量*单价"), &resolver, QStringLiteral("37.50000"));
}
BENCHMARK(BM_GridCellQuantityTimesPrice);

void BM_SmallToBigOfHeaderValue(benchmark::State& state) {
    HeaderValuesResolver resolver(HeaderValues(QStringLiteral("收件人姓名@张三|实收金额@1234.56|运费@12")));
    Run(state, QStringLiteral("SmallToBig(实收金额)"), &resolver,
        QStringLiteral("'壹仟贰佰叁拾肆元伍角陆分"));
}
BENCHMARK(BM_SmallToBigOfHeaderValue);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
