/*
 * Opens an .xlsx file as a ZIP package through libzip and hands out its parts under the limits of
 * ReadLimits. Package indexes the entries by normalised name when it is built and refuses a
 * package with too many of them. open gives a sequential device over one part, part reads a part
 * whole, and scan passes each start tag of a part to a callback. A read error inside a part is
 * recorded once on the Package and becomes a FileRefused only when confirm is called, so a caller
 * that streams a part must call confirm after it. Helpers resolve relationship targets and tell an
 * old compound-format workbook apart.
 */
#include "exchange/xlsxpackage.h"

#include "exchange/readrefusal.h"
#include "exchange/sheetreader.h"
#include "exchange/xmlscanner.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <limits>
#include <utility>

namespace tv::exchange {

// 67108864 bytes give "64.0 MB"; anything below 1 MiB is shown in bytes.
QString sizeText(qint64 bytes) {
    if (bytes >= (qint64(1) << 30)) return QStringLiteral("%1 GB").arg(double(bytes) / double(qint64(1) << 30), 0, 'f', 1);
    if (bytes >= (qint64(1) << 20)) return QStringLiteral("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
    return QStringLiteral("%1 字节").arg(bytes);
}

QString shownPart(const QString& name) {
    QString out;
    // Control characters become '?', and names past 80 characters are cut short and end with an
    // ellipsis.
    for (QChar c : name.left(80)) out += c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u'?') : c;
    return name.size() > 80 ? out + QStringLiteral("…") : out;
}

namespace {

// A part's name as the package's directory gives it, compared so: some writers use backslashes or a
// leading slash, and part names ignore case.
QString normalPart(QString name) {
    // "\XL\Sheet1.XML" and "/xl/sheet1.xml" both become "xl/sheet1.xml".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
    return name.toLower();
}

// What a read error of libzip means, in words.
QString zipErrorText(int code) {
    switch (code) {
    case ZIP_ER_CRC: return QStringLiteral("校验和不符");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("压缩的数据有误");
    case ZIP_ER_EOF:
    case ZIP_ER_READ: return QStringLiteral("数据不完整");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("压缩方式不支持");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("已加密");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    default: break;
    }
    // Codes not listed above are shown by number.
    return QStringLiteral("读取出错（代码 %1）").arg(code);
}

// One part of the package as a sequential device over libzip's reader. A read error ends the part and
// marks the package damaged: the readers over it cannot tell an error from the end.
class PartDevice : public QIODevice {
public:
    PartDevice(zip_file_t* file, const Package& package, QString name, qint64 size)
        : m_file(file), m_package(package), m_name(std::move(name)), m_size(size) {
        // Opened at once: a device in hand can be read without another step.
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_end) return -1;
        if (maxSize <= 0) return 0;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        // A libzip error ends the part and records its meaning on the package.
        if (n < 0) return broken(zipErrorText(zip_error_code_zip(zip_file_get_error(m_file))));
        if (n == 0) {
            // End of data before the size the directory gives: the part is cut short.
            if (m_read != m_size) return broken(QStringLiteral("比目录所记的短"));
            m_end = true;
            return -1;
        }
        m_read += n;
        // Never more than the directory says: the limits were checked against it.
        if (m_read > m_size) return broken(QStringLiteral("比目录所记的长"));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool atEnd() const override { return m_end && QIODevice::atEnd(); }

private:
    qint64 broken(const QString& why) {
        m_package.damage(m_name, why);
        m_end = true;
        return -1;
    }
    zip_file_t* m_file;
    const Package& m_package;
    QString m_name;
    qint64 m_size;
    qint64 m_read = 0;
    bool m_end = false;
};

// A missing entry or a failed stat gives a zeroed record; sizes libzip does not mark as valid read
// as 0.
zip_stat_t statOf(zip_t* zip, const QHash<QString, zip_uint64_t>& entries, const QString& name) {
    zip_stat_t st;
    zip_stat_init(&st);
    const auto it = entries.constFind(normalPart(name));
    if (!zip || it == entries.cend() || zip_stat_index(zip, *it, 0, &st) != 0) zip_stat_init(&st);
    if (!(st.valid & ZIP_STAT_SIZE)) st.size = 0;
    if (!(st.valid & ZIP_STAT_COMP_SIZE)) st.comp_size = 0;
    return st;
}

}  // namespace

Package::Package(const QString& file) {
    int err = 0;
    m_zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    // A file libzip cannot open leaves no ZIP and no entries, so has is false and open returns
    // null.
    if (!m_zip) return;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    if (n > ReadLimits::kMaxParts) {
        zip_discard(std::exchange(m_zip, nullptr));  // no destructor runs for a constructor that throws
        throw FileRefused{QStringLiteral("有 %1 个部件，超过 %2 个").arg(n).arg(ReadLimits::kMaxParts), false};
    }
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(m_zip, zip_uint64_t(i), 0)) m_entries.insert(normalPart(QString::fromUtf8(name)), zip_uint64_t(i));
}

Package::~Package() {
    if (m_zip) zip_discard(m_zip);
}

bool Package::has(const QString& name) const { return m_entries.contains(normalPart(name)); }

// A missing part gives an empty array. The part is read in 64 KiB pieces, and confirm then throws
// if any part of the package was recorded as damaged, this one or an earlier one.
QByteArray Package::part(const QString& name) const {
    QByteArray out;
    const std::unique_ptr<QIODevice> in = open(name, ReadLimits::kMaxWholePart);
    if (!in) return out;
    char buffer[65536];
    for (qint64 n; (n = in->read(buffer, sizeof buffer)) > 0;) out.append(buffer, qsizetype(n));
    confirm();
    return out;
}

// The part is read whole, under kMaxWholePart, before scanning; a scanner failure is refused with
// the part's name and the scanner's error.
void Package::scan(const QString& name, const std::function<void(XmlScanner&)>& element) const {
    QByteArray bytes = part(name);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    XmlScanner x(&device);
    for (XmlScanner::Token t; (t = x.next()) != XmlScanner::Done;) {
        if (t == XmlScanner::Failed) throw FileRefused{QStringLiteral("%1 %2").arg(shownPart(name), x.error())};
        if (t == XmlScanner::Start) element(x);
    }
}

// 0 for a missing part, or when the packed size is unknown.
qint64 Package::packedSize(const QString& name) const { return qint64(statOf(m_zip, m_entries, name).comp_size); }

// Throws the first damage recorded, so the refusal names the part that broke first.
void Package::confirm() const {
    if (!m_damage.isEmpty()) throw FileRefused{m_damage};
}

void Package::damage(const QString& part, const QString& why) const {
    if (m_damage.isEmpty()) m_damage = QStringLiteral("%1 %2").arg(shownPart(part), why);
}

// Returns null for a missing part. Refuses a part larger than the limit, and one over 4 MiB that
// unpacks more than 250 times: 10 MiB from 20 KiB fails, since 20480 × 250 = 5120000 is less than
// 10485760.
std::unique_ptr<QIODevice> Package::open(const QString& name, qint64 limit) const {
    const auto it = m_entries.constFind(normalPart(name));
    if (!m_zip || it == m_entries.cend()) return nullptr;
    const zip_stat_t st = statOf(m_zip, m_entries, name);
    const qint64 size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(std::numeric_limits<qint64>::max())));
    if (size > limit)
        throw FileRefused{QStringLiteral("%1 解压后有 %2，超过 %3 的上限").arg(shownPart(name), sizeText(size), sizeText(limit)), false};
    if (size > ReadLimits::kRatioFrom && qint64(st.comp_size) * ReadLimits::kMaxRatio < size)
        throw FileRefused{QStringLiteral("%1 由 %2 解压为 %3，不像表格的数据").arg(shownPart(name), sizeText(qint64(st.comp_size)), sizeText(size)), false};
    zip_file_t* f = zip_fopen_index(m_zip, *it, 0);
    if (!f) {
        zip_error_t* e = zip_get_error(m_zip);
        throw FileRefused{QStringLiteral("%1 %2").arg(shownPart(name), zipErrorText(zip_error_code_zip(e)))};
    }
    return std::make_unique<PartDevice>(f, *this, name, size);
}

// A leading slash means the package root. Otherwise "." is skipped and ".." drops a folder, and a
// ".." at the root is dropped too: folder "xl/drawings" with "../media/a.png" gives
// "xl/media/a.png".
QString partName(const QString& folder, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

QList<Relationship> relationshipsOf(const Package& pkg, const QString& source) {
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : source.left(slash);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the package itself (source empty)
    // gives "_rels/.rels".
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                             source.mid(slash + 1) + QStringLiteral(".rels");
    QList<Relationship> out;
    if (!pkg.has(relsPart)) return out;
    pkg.scan(relsPart, [&](XmlScanner& x) {
        if (!(x.name() == "Relationship")) return;
        // External targets are no parts of the package and are skipped.
        if (x.attribute("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0) return;
        QString target = x.attribute("Target");
        target.replace(QLatin1Char('\\'), QLatin1Char('/'));
        out << Relationship{x.attribute("Id"), x.attribute("Type"), partName(folder, target)};
    });
    return out;
}

// Matches the last segment of the type: a type ending in "/officeDocument" is of type
// "officeDocument".
bool isType(const Relationship& r, const char* type) { return r.type.endsWith(QLatin1Char('/') + QLatin1String(type)); }

// Returns nothing for a file that cannot be opened or does not start with the 8-byte signature.
// Otherwise it looks through the first 64 MiB, one MiB at a time, for the UTF-16 form of the
// stream name, which means a password-protected file; without it the file is taken for an
// old-format workbook.
std::optional<QString> compoundFileRefusal(const QString& file, const QString& shown) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.read(8) != QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return std::nullopt;
    // The stream names are in the directory sectors, as UTF-16: looked for in the first megabytes.
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
    QByteArray tail;
    for (qint64 seen = 0; seen < (qint64(64) << 20) && !f.atEnd();) {
        const QByteArray piece = tail + f.read(1 << 20);
        // Only the new bytes count toward the 64 MiB; the tail was counted with the piece before.
        seen += piece.size() - tail.size();
        if (piece.contains(name))
            return QStringLiteral("文件 %1 有密码保护：请在表格程序中取消密码另存后再导入").arg(shown);
        // The last bytes, as many as the name is long, go before the next piece, so a name split
        // across two reads is still found.
        tail = piece.right(name.size());
    }
    return QStringLiteral("文件 %1 是 Excel 97-2003 工作簿（.xls）：请在表格程序中另存为 .xlsx 后再导入").arg(shown);
}

}  // namespace tv::exchange
