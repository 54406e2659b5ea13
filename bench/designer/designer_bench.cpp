// The designer on a template of 300 elements (297 labels, 2 barcodes, a grid of 10 columns) on A4:
// opening it, dragging 50 selected labels across the canvas with 100 mouse moves, undoing
// that drag, saving, and one full repaint of the canvas at 200 %.
//   build/bench/designer/bench_designer [--benchmark_repetitions=N]
// The database is made in $TMPDIR/tovana-bench-designer each run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include "app/app_test_util.h"
#include "common/app_paths.h"
#include "designer/ui/design_canvas.h"
#include "designer/ui/designer_window.h"
#include "platform/data_folder.h"
#include "storage/connection.h"
#include "templates/template_store.h"

using namespace tovana;
using templates::Template;

namespace {

// The one template code under which Big is saved and its page setup written, and which every
// window opens; all the benchmarks work on this single stored template.
const QString kCode = QStringLiteral("EXPRESS_SIGN_USER_1");

Template Big() {
    Template t;
    t.code = kCode;
    for (int i = 0; i < 297; ++i) {
        templates::TextLabel l;
        // The 297 labels fill a grid of 6 columns at 125-pixel steps and rows 22 apart: label i
        // sits at column i % 6 and row i / 6, so label 296 lands at left 10 + 2 * 125 = 260 and
        // top 10 + 49 * 22 = 1088.
        l.left = 10 + (i % 6) * 125;
        l.top = 10 + (i / 6) * 22;
        l.width = 120;
        l.height = 20;
        l.prefix = QStringLiteral("项目%1：").arg(i);
        l.fml = QStringLiteral("收件人地址");
        l.transparent = true;
        t.elements << l;
    }
    for (int i = 0; i < 2; ++i) {
        templates::Barcode b;
        // The comma operators set both fields on one line; the two barcodes come out at left 200
        // and 460.
        b.left = 200 + 260 * i, b.top = 1000;
        b.width = 220, b.height = 70;
        b.fml = QStringLiteral("快递单号");
        t.elements << b;
    }
    templates::DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.left = 20, g.top = 850;
    // Ten columns of width 70 make the grid 700 wide.
    for (int c = 0; c < 10; ++c) {
        templates::GridColumn col;
        col.caption = QStringLiteral("栏目%1").arg(c);
        col.fml = QStringLiteral("商品名称");
        col.width = 70;
        g.columns << col;
    }
    t.elements << g;
    return t;
}

const AppPaths& BenchPaths() {
    // A function-local static, so the path is computed once per process and every benchmark shares
    // the same data folder.
    static const AppPaths paths =
        AppPaths::ForDataFolder(QDir::tempPath() + QStringLiteral("/tovana-bench-designer"));
    return paths;
}

QString ImagesFolder() {
    return BenchPaths().imagesPath;
}

void Prepare() {
    // The flag makes every call after the first a no-op, so the folder is wiped and seeded only
    // once per process, and the main connection opened here stays open for all benchmarks.
    static bool done = false;
    if (done)
        return;
    done = true;
    const AppPaths& paths = BenchPaths();
    // Wiping first leaves no template or page setup of an earlier run behind.
    QDir(paths.appPath).removeRecursively();
    for (const QString& sub : {paths.configPath, paths.tmpPath, paths.imagesPath})
        QDir().mkpath(sub);
    platform::CreateSeedDatabase(paths.dbFileName);
    storage::OpenMainConnection(paths.dbFileName);
    templates::SaveTemplate(Big());
    // A4, so that every element lies on the canvas (the seed gives this code a smaller paper).
    templates::PageSetup a4;
    a4.paperWidth = 2100;
    a4.paperLength = 2970;
    templates::WritePageSetup(kCode, a4);
    // Every question of the designer is answered No, for the whole run.
    static test::BoxRecorder boxes([](const test::BoxRequest&) { return QMessageBox::No; });
}

std::unique_ptr<designer::ui::DesignerWindow> OpenWindow() {
    // The template is read back from the store here, so BM_Open times that read as well.
    auto w = std::make_unique<designer::ui::DesignerWindow>(
        templates::ReadTemplate(kCode),
        designer::ui::ContextFor(print::BillDesignRequest(kCode), ImagesFolder()));
    // A fixed window size keeps the canvas area, and so the repaint work, the same in every
    // benchmark.
    w->resize(1280, 900);
    w->show();
    // Runs the events that show queued, so the window is laid out before the caller drags or
    // paints.
    QApplication::processEvents();
    return w;
}

void Move(QWidget* canvas, QEvent::Type type, QPoint at) {
    // The buttons argument holds the left button while pressing and moving and none on release,
    // because the button is already up once it is released; sendEvent delivers synchronously, so
    // each event is handled before the next is built.
    QMouseEvent e(type, at, canvas->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
}

// 100 pointer moves dragging the 50 selected labels 200 pixels right and 100 down, then the
// repaint the event loop does afterwards.
void DragFifty(designer::ui::DesignerWindow& w) {
    designer::ui::DesignCanvas* c = w.canvas();
    const QPoint start(20, 15);  // inside the first label
    Move(c, QEvent::MouseButtonPress, start);
    // Step i moves to start + (2i, i), so the last move, at i = 100, reaches (200, 100), the same
    // point as the release.
    for (int i = 1; i <= 100; ++i)
        Move(c, QEvent::MouseMove, start + QPoint(2 * i, i));
    Move(c, QEvent::MouseButtonRelease, start + QPoint(200, 100));
    // repaint paints at once instead of scheduling a paint, so the painting that follows the drag
    // falls inside the timed part.
    c->repaint();
}

void SelectFifty(designer::ui::DesignerWindow& w) {
    // Selects the elements whose ids are 1 to 50.
    QList<int> ids;
    for (int i = 1; i <= 50; ++i)
        ids << i;
    w.document()->setSelection(ids);
}

void BM_Open(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        auto w = OpenWindow();
        w->canvas()->repaint();
        // Only the destruction of the window is left out of the time; construction, the template
        // read, show and the first paint are all counted.
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_DragFiftyLabels(benchmark::State& state) {
    Prepare();
    auto w = OpenWindow();
    for (auto _ : state) {
        state.PauseTiming();
        // Undoing every earlier drag puts the labels back at their starting places, so the press
        // at (20, 15) hits the first label again; without it, each iteration would start from
        // labels already moved 200 right and 100 down.
        while (w->document()->undoStack()->canUndo())
            w->document()->undoStack()->undo();
        SelectFifty(*w);
        state.ResumeTiming();
        DragFifty(*w);
    }
    // Since the stack is emptied before each drag, this counts the undo steps that a single drag
    // leaves.
    state.counters["steps"] = w->document()->undoStack()->count();
}
BENCHMARK(BM_DragFiftyLabels)->Unit(benchmark::kMillisecond);

void BM_UndoDrag(benchmark::State& state) {
    Prepare();
    auto w = OpenWindow();
    for (auto _ : state) {
        state.PauseTiming();
        SelectFifty(*w);
        // The drag is done untimed, so only the undo and its repaint are measured; the undo also
        // returns the labels to where the next iteration's drag expects them.
        DragFifty(*w);
        state.ResumeTiming();
        w->document()->undoStack()->undo();
        w->canvas()->repaint();
    }
}
BENCHMARK(BM_UndoDrag)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    Prepare();
    auto w = OpenWindow();
    for (auto _ : state) {
        state.PauseTiming();
        w->nudge(1, 0);  // something to save
        state.ResumeTiming();
        if (!w->save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_FullRepaintAt200(benchmark::State& state) {
    Prepare();
    auto w = OpenWindow();
    // The zoom is set once before the loop.
    w->setZoom(2.0);
    designer::ui::DesignCanvas* c = w->canvas();
    // The image is made once, sized to the canvas after the zoom, and every iteration renders into
    // it; a new QPainter per iteration begins and ends painting on it.
    QImage target(c->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        c->render(&p);
    }
    state.counters["pixels"] = double(target.width()) * target.height();
}
BENCHMARK(BM_FullRepaintAt200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the benchmark run without a display; a platform the caller sets
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication removes the arguments Qt recognises from argc and argv, so
    // benchmark::Initialize sees only the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
