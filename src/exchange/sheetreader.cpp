#include "exchange/sheetreader.h"

#include "exchange/csvreader.h"
#include "exchange/exporttable.h"
#include "exchange/readrefusal.h"
#include "exchange/xlsxsheet.h"

#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tv::exchange {

namespace {

// Rows passed to a sink into a SheetRows: empty rows in the middle kept, none at the end.
RowSink collectInto(SheetRows* out) {
    return [out](int index, const QStringList& cells) {
        while (out->rows.size() < index) out->rows.append(QStringList());
        out->rows.append(cells);
        return true;
    };
}

// The line for the operator of a file refused as it was read.
QString refusedText(const QString& shown, const FileRefused& r) {
    return r.damaged ? QStringLiteral("文件已损坏（%1：%2），没有导入任何数据").arg(shown, r.why)
                     : QStringLiteral("文件 %1 不能导入（%2），没有导入任何数据").arg(shown, r.why);
}

// A read of a file whose refusal, or a lack of memory, becomes the operator's line.
template <typename Read>
bool guarded(const QString& file, QString* error, Read&& read) {
    try {
        return read();
    } catch (const FileRefused& r) {
        *error = refusedText(QFileInfo(file).fileName(), r);
    } catch (const std::bad_alloc&) {
        // Whatever the limits let through, memory may still run out: the file is refused, never the program.
        *error = unreadableText(file);
    }
    return false;
}

// The rows of a file as they come; info (when given) gets the workbook's sheet names and the sheet read.
bool scanSheet(const QString& file, const RowSink& sink, QString* error, const QString& sheet, SheetRows* info = nullptr) {
    switch (formatOf(file)) {
    case Format::Xlsx: return guarded(file, error, [&] { return scanXlsx(file, sink, error, sheet, info); });
    case Format::Csv: return guarded(file, error, [&] { return scanCsv(file, sink, error, info); });
    case Format::Unknown: break;
    }
    *error = QStringLiteral("只能导入 .xlsx 或 .csv 文件！");
    return false;
}

}  // namespace

QString unreadableText(const QString& file) {
    return QStringLiteral("文件 %1 无法读取（太大，或已损坏），没有导入任何数据").arg(QFileInfo(file).fileName());
}

RowSource readAhead(RowSource source) {
    return [source = std::move(source)](const RowSink& sink, QString* error) {
        using Batch = std::vector<std::pair<int, QStringList>>;
        constexpr size_t kBatchRows = 256, kBatches = 4;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Batch> queue;  // read, not yet passed on
        std::deque<Batch> spent;  // passed on: freed by the reader, whose memory they are
        bool done = false, ok = true, stop = false;
        QString readError;
        std::thread reader([&] {
            Batch batch;
            auto hand = [&](Batch&& b) {
                std::deque<Batch> freed;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return queue.size() < kBatches || stop; });
                    if (stop) return false;
                    queue.push_back(std::move(b));
                    freed.swap(spent);
                    changed.notify_all();
                }
                return true;  // `freed` goes here, outside the lock
            };
            bool read = true;
            QString failure;
            try {
                read = source(
                    [&](int index, const QStringList& cells) {
                        batch.emplace_back(index, cells);
                        if (batch.size() < kBatchRows) return true;
                        return hand(std::exchange(batch, Batch{}));
                    },
                    &failure);
            } catch (...) {
                // The source's own words are not the operator's (std::bad_alloc, a library's English).
                read = false;
                failure = QStringLiteral("文件读取出错，没有导入任何数据");
            }
            if (!batch.empty()) hand(std::move(batch));  // the rows read before an error too
            std::lock_guard lock(mutex);
            done = true;
            ok = read;
            readError = failure;
            changed.notify_all();
        });
        // However the passing on ends (a stopped sink, an exception), the reader is stopped and waited for.
        struct Joiner {
            std::function<void()> stopReader;
            ~Joiner() { stopReader(); }
        } joiner{[&] {
            {
                std::lock_guard lock(mutex);
                stop = true;  // a stopped sink: the reader gives up at its next batch
                changed.notify_all();
            }
            if (reader.joinable()) reader.join();
        }};
        // The rows are passed on here, on the caller's thread, batch by batch as the reader fills them.
        bool going = true;
        while (going) {
            Batch batch;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !queue.empty() || done; });
                if (queue.empty()) break;
                batch = std::move(queue.front());
                queue.pop_front();
                changed.notify_all();
            }
            for (const auto& [index, cells] : batch)
                if (!sink(index, cells)) {
                    going = false;
                    break;
                }
            std::lock_guard lock(mutex);
            spent.push_back(std::move(batch));
        }
        joiner.stopReader();
        if (!going) return true;
        if (!ok && error) *error = readError;
        return ok;
    };
}

RowSource fileRows(const QString& file, const QString& sheet) {
    return readAhead([file, sheet](const RowSink& sink, QString* error) { return scanSheet(file, sink, error, sheet); });
}

RowSource memoryRows(const SheetRows& rows) {
    return [&rows](const RowSink& sink, QString*) {
        for (int i = 0; i < rows.rows.size(); ++i)
            if (!rows.rows.at(i).isEmpty() && !sink(i, rows.rows.at(i))) break;
        return true;
    };
}

bool readSheetHead(const QString& file, SheetRows* out, QString* error, const QString& sheet, int count) {
    *out = SheetRows{};
    const RowSink collect = collectInto(out);
    return scanSheet(file, [&](int index, const QStringList& cells) { return index < count && collect(index, cells); }, error,
                     sheet, out);
}

}  // namespace tv::exchange
