/*
 * Provides a print surface that draws onto a RecordingDevice, an A4 device description, and a test
 * base whose database holds a lines table. A test builds a DeviceInfo with A4Device, passes it to
 * RecordingSurface, runs the engine, then reads the drawing through rec(). Lines must run after
 * SetUp because it writes to the database SetUp creates.
 */
#pragma once
// Engine tests: a fresh database, templates built in memory, goods lines in a table, and
// a recording target whose resolution, printable area and offsets the test sets.
#include <QSqlQuery>

#include "print/detail_data.h"
#include "print/print_engine.h"
#include "recording_device.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"

namespace tovana::test {

class RecordingSurface : public print::PrintSurface {
  public:
    // The recording device gets only the horizontal resolution and the printable size, so the
    // drawing is bounded by the printable area, not the full sheet.
    explicit RecordingSurface(print::DeviceInfo info)
        : info_(info), device_(info.dpiX, info.printableWidth, info.printableHeight) {}
    // Page setup is ignored, so it has no effect on what is recorded.
    void ApplySettings(const templates::PageSetup&) override {}
    print::DeviceInfo Device() const override { return info_; }
    // Each BeginDocument must be followed by EndDocument before the next one, since a QPainter can
    // be active on only one device at a time.
    QPainter& BeginDocument(const QString&) override {
        painter_.begin(&device_);
        return painter_;
    }
    void NewSheet() override { device_.NewSheet(); }
    void EndDocument() override { painter_.end(); }
    Recording& rec() { return device_.recording(); }

  private:
    print::DeviceInfo info_;
    RecordingDevice device_;
    QPainter painter_;
};

// A device of A4 paper at `dpi` with the given physical offsets.
inline print::DeviceInfo A4Device(int dpi, int offset = 0) {
    print::DeviceInfo d;
    d.dpiX = d.dpiY = dpi;
    // At 300 dpi, 210 / 25.4 * 300 = 2480.3, truncated to 2480, and the height truncates to 3507;
    // an offset of 50 leaves a printable width of 2380.
    d.fullWidth = static_cast<int>(210 / 25.4 * dpi);
    d.fullHeight = static_cast<int>(297 / 25.4 * dpi);
    d.printableWidth = d.fullWidth - 2 * offset;
    d.printableHeight = d.fullHeight - 2 * offset;
    return d;
}

class PrintTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb({QStringLiteral(
            "CREATE TABLE lines(ID INTEGER, SeqNum INTEGER, GoodsName TEXT, FMoney NUMERIC)")});
        storage::UpgradeSchema(db());
    }
    // Goods lines: one per (bill id, money) pair.
    print::DataSetRows& Lines(const QList<std::pair<int, double>>& rows) {
        int seq = 0;
        for (const auto& [id, money] : rows)
            storage::Exec(db(), "INSERT INTO lines VALUES(?,?,?,?)",
                          {id, ++seq, QStringLiteral("商品%1").arg(seq), money});
        // The query reads back every row in insertion order, including rows added by earlier calls
        // in the same test.
        dataSet_.setSql(QStringLiteral("SELECT ID, SeqNum, GoodsName, FMoney FROM lines ORDER BY rowid"));
        dataSet_.open();
        data_ = std::make_unique<print::DataSetRows>(
            dataSet_, QList<print::DetailField>{{"ID", "ID", print::FieldKind::Number, false},
                                                {"SeqNum", "序号", print::FieldKind::Number, true},
                                                {"GoodsName", "商品名称", print::FieldKind::Text, true},
                                                {"FMoney", "金额", print::FieldKind::Number, true}});
        return *data_;
    }

    storage::DataSet dataSet_;
    std::unique_ptr<print::DataSetRows> data_;
};

}  // namespace tovana::test
