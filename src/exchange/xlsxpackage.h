#pragma once
// The .xlsx container: a zip of XML parts tied together by relationships.
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <zip.h>

namespace tv::exchange {

class XmlScanner;

// The package. Each part is checked before it is read: its unpacked size against the limits, and against
// what its packed bytes can hold. A read error of any part (a checksum that does not match, broken
// compressed data, fewer or more bytes than the directory says) is the whole file's. Throws FileRefused.
class Package {
public:
    explicit Package(const QString& file);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    bool has(const QString& name) const;
    // The part read whole; empty when the package has none of that name.
    QByteArray part(const QString& name) const;
    // A part read as it is unpacked, a piece at a time: a large sheet is never held whole. nullptr when the
    // package has no part of that name.
    std::unique_ptr<QIODevice> stream(const QString& name, qint64 limit) const { return open(name, limit); }
    // A part read whole by the XML scanner, each element's start passed to `element`; a part that is not
    // well-formed, or has a document type, refuses the file.
    void scan(const QString& name, const std::function<void(XmlScanner&)>& element) const;
    // The packed size of a part (0 when unknown).
    qint64 packedSize(const QString& name) const;
    // Refuses the file when a part read so far was broken.
    void confirm() const;
    // A read error of a part: the first one is kept.
    void damage(const QString& part, const QString& why) const;

private:
    std::unique_ptr<QIODevice> open(const QString& name, qint64 limit) const;

    zip_t* m_zip = nullptr;
    QHash<QString, zip_uint64_t> m_entries;  // by the part's name as compared
    mutable QString m_damage;
};

struct Relationship {
    QString id, type, target;  // target: the part it names
};

// The relationships of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels"),
// their targets as part names (backslashes as some writers give them read as slashes); external targets
// left out.
QList<Relationship> relationshipsOf(const Package& pkg, const QString& source);
// Whether a relationship's type is the given one (transitional and strict types end alike).
bool isType(const Relationship& r, const char* type);
// The part a relationship target names, from the folder of the part that holds the relationship.
QString partName(const QString& folder, const QString& target);

// A file that is no zip: an OLE compound file is either an encrypted workbook (it has an EncryptionInfo
// stream) or an old .xls workbook. The refusal that says so; nothing when it is neither.
std::optional<QString> compoundFileRefusal(const QString& file, const QString& shown);

}  // namespace tv::exchange
