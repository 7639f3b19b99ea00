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
std::optional<Refusal> guarded(const QString& file, Read&& read) {
    try {
        return read();
    } catch (const FileRefused& r) {
        return refused(refusedText(QFileInfo(file).fileName(), r));
    } catch (const std::bad_alloc&) {
        // Whatever the limits let through, memory may still run out: the file is refused, never the program.
        return refused(unreadableText(file));
    }
}

// The rows of a file as they come; info (when given) gets the workbook's sheet names and the sheet read.
std::optional<Refusal> scanSheet(const QString& file, const RowSink& sink, const QString& sheet, SheetRows* info = nullptr) {
    switch (formatOf(file)) {
    case Format::Xlsx: return guarded(file, [&] { return scanXlsx(file, sink, sheet, info); });
    case Format::Csv: return guarded(file, [&] { return scanCsv(file, sink, info); });
    case Format::Unknown: break;
    }
    return refused(QStringLiteral("只能导入 .xlsx 或 .csv 文件！"));
}

}  // namespace

QString unreadableText(const QString& file) {
    return QStringLiteral("文件 %1 无法读取（太大，或已损坏），没有导入任何数据").arg(QFileInfo(file).fileName());
}

RowSource readAhead(RowSource source) {
    return [source = std::move(source)](const RowSink& sink) -> std::optional<Refusal> {
        using Batch = std::vector<std::pair<int, QStringList>>;
        constexpr size_t kBatchRows = 256, kBatches = 4;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Batch> queue;  // read, not yet passed on
        std::deque<Batch> spent;  // passed on: freed by the reader, whose memory they are
        bool done = false, stop = false;
        std::optional<Refusal> readError;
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
            std::optional<Refusal> failure;
            try {
                failure = source([&](int index, const QStringList& cells) {
                    batch.emplace_back(index, cells);
                    if (batch.size() < kBatchRows) return true;
                    return hand(std::exchange(batch, Batch{}));
                });
            } catch (...) {
                // The source's own words are not the operator's (std::bad_alloc, a library's English).
                failure = refused(QStringLiteral("文件读取出错，没有导入任何数据"));
            }
            if (!batch.empty()) hand(std::move(batch));  // the rows read before an error too
            std::lock_guard lock(mutex);
            done = true;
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
        if (!going) return std::nullopt;
        return readError;
    };
}

RowSource fileRows(const QString& file, const QString& sheet) {
    return readAhead([file, sheet](const RowSink& sink) { return scanSheet(file, sink, sheet); });
}

RowSource memoryRows(const SheetRows& rows) {
    return [&rows](const RowSink& sink) -> std::optional<Refusal> {
        for (int i = 0; i < rows.rows.size(); ++i)
            if (!rows.rows.at(i).isEmpty() && !sink(i, rows.rows.at(i))) break;
        return std::nullopt;
    };
}

Refusable<SheetRows> readSheetHead(const QString& file, const QString& sheet, int count) {
    SheetRows out;
    const RowSink collect = collectInto(&out);
    if (std::optional<Refusal> r = scanSheet(
            file, [&](int index, const QStringList& cells) { return index < count && collect(index, cells); },
            sheet, &out))
        return *r;
    return out;
}

}  // namespace tv::exchange
