/*
 * Builds the fixed table of import kinds. Three of them are dictionary imports whose fields come
 * from their DictionaryKind, and two, opening balances and counts, list their fields by hand. Each
 * kind carries a rules factory, so the importer builds the kind's own check object from the table
 * entry alone, once for the check and again for the write. The table is a function-local static
 * built on first use, so the references and pointers handed out by the lookups stay valid for the
 * rest of the run. The lookups scan it linearly, by command-line word or by dictionary.
 */
#include "exchange/importer.h"

#include "core/terms/dictionarykind.h"
#include "core/stock/openingbalances.h"
#include "exchange/countcheck.h"
#include "exchange/dictionarycheck.h"
#include "exchange/openingcheck.h"

#include <memory>
#include <stdexcept>

namespace tv::exchange {

namespace {

// A column of a file as the import looks for it: its stored name, its caption and the other headings taken
// for it.
ImportField field(const char* column, const QString& caption, const QStringList& aliases, bool required) {
    ImportField f;
    f.column = QLatin1String(column);
    f.caption = caption;
    f.aliases = aliases;
    f.required = required;
    return f;
}

// A dictionary's fields as the import fills them: the window's captions, the list's column titles and the
// usual variants of each.
QList<ImportField> dictionaryFields(const DictionaryKind& k) {
    QList<ImportField> out;
    // Fields keep the dictionary's order, so ImportMapping::sheetColumn, the template headings and
    // the kind's example row are all indexed as DictionaryKind::fields is.
    for (const DictionaryField& f : k.fields) {
        ImportField i;
        i.column = f.column;
        i.caption = f.label();
        // The stored column name is accepted as a heading too, so a sheet headed with raw column
        // names still maps.
        i.aliases << f.column;
        // A list column bound to the field lends its title as a variant, and a category field also
        // takes the titles of the bmsm column. A repeated alias only costs a comparison, since
        // mapHeadings stops at the first field that matches.
        for (const DictionaryColumn& c : k.fullColumns + k.leftColumns)
            if (c.field == f.column || (f.enter == DictionaryField::Enter::Category && c.field == QLatin1String("bmsm")))
                i.aliases << c.title;
        using E = DictionaryField::Enter;
        // These generic variants are tried only in mapHeadings' second pass, after every field's
        // own caption. A sheet column headed exactly with another field's caption is therefore
        // claimed by that field first.
        if (f.enter == E::Code) i.aliases << QStringLiteral("编码") << QStringLiteral("代码") << QStringLiteral("code");
        if (f.enter == E::Name) i.aliases << QStringLiteral("名称") << QStringLiteral("name");
        if (f.enter == E::Unit) i.aliases << QStringLiteral("单位") << QStringLiteral("unit");
        if (f.enter == E::ShortCode) i.aliases << QStringLiteral("简码");
        if (f.enter == E::Barcode) i.aliases << QStringLiteral("条码") << QStringLiteral("条形码") << QStringLiteral("barcode");
        // Only code and name are required, so missingRequired lets a sheet leave out every other
        // dictionary field.
        i.required = f.enter == E::Code || f.enter == E::Name;
        out << i;
    }
    return out;
}

ImportKind dictionaryImport(const char* word, const QString& name, const QString& right, const DictionaryKind& dictionary,
                            QStringList example) {
    ImportKind k;
    k.word = QLatin1String(word);
    k.name = name;
    k.right = right;
    k.fields = dictionaryFields(dictionary);
    k.example = std::move(example);
    k.dictionary = &dictionary;
    // The factory captures the dictionary by reference, and k.dictionary points at it, so the
    // DictionaryKind must outlive this table.
    k.rules = [&dictionary](Session& session, const ImportKind& kind, const ImportOptions& options, const ImportMapping& mapping) {
        return std::make_unique<DictionaryCheck>(session, kind, dictionary, options, mapping);
    };
    return k;
}

ImportKind openingImport() {
    ImportKind k;
    k.word = QStringLiteral("opening");
    k.name = QStringLiteral("期初数据");
    k.right = QStringLiteral("期初数据录入");
    ImportField store = field("ckcode", QStringLiteral("仓库编码"),
                              {QStringLiteral("部门编码"), QStringLiteral("仓库"), QStringLiteral("store"), QStringLiteral("ckcode")}, true);
    store.orDefaultStore = true;  // a file of one store's balances
    ImportField goods = field("headcode", QStringLiteral("商品编码"),
                              {QStringLiteral("编码"), QStringLiteral("code"), QStringLiteral("headcode"), QStringLiteral("goods")}, true);
    goods.orColumn = QStringLiteral("name");  // the opening list names its goods by name: a unique name stands for the code
    // The store must stay the first field: OpeningCheck reads sheetColumn at index 0 to decide
    // whether the default store fills an empty store cell. Amount is optional because the check
    // computes an empty amount as count × price.
    k.fields << store << goods << field("name", QStringLiteral("商品名称"), {QStringLiteral("名称"), QStringLiteral("name")}, false)
             << field("count", QStringLiteral("数量"), {QStringLiteral("期初数量"), QStringLiteral("quantity"), QStringLiteral("count")}, true)
             << field("price", QStringLiteral("单价"), {QStringLiteral("price")}, true)
             << field("amount", QStringLiteral("金额"), {QStringLiteral("期初金额"), QStringLiteral("amount")}, false);
    // One value per field, in field order. Here 10 × 8.5 = 85 satisfies the check's rule that a
    // given amount matches count × price to the cent.
    k.example = {QStringLiteral("0201"), QStringLiteral("0101001"), QStringLiteral("洗洁精"), QStringLiteral("10"),
                 QStringLiteral("8.5"), QStringLiteral("85")};
    // Asked before any row is read: when it answers, Importer::check returns a plan holding only
    // this failure.
    k.refusal = [](Connection& db) { return OpeningBalances::changeRefusal(db); };
    k.rules = [](Session& session, const ImportKind& kind, const ImportOptions& options, const ImportMapping& mapping) {
        return std::make_unique<OpeningCheck>(session, kind, options, mapping);
    };
    return k;
}

// A count's counted quantities: the store is the one the import is given (--department, the count's window).
ImportKind countsImport() {
    ImportKind k;
    k.word = QStringLiteral("counts");
    k.name = QStringLiteral("盘点数");
    k.right = QStringLiteral("盘点");
    // With orColumn set, missingRequired accepts a sheet that has no code column as long as a name
    // column is mapped.
    ImportField goods = field("headcode", QStringLiteral("商品编码"),
                              {QStringLiteral("编码"), QStringLiteral("条码"), QStringLiteral("code"), QStringLiteral("headcode"),
                               QStringLiteral("goods")},
                              true);
    goods.orColumn = QStringLiteral("name");
    // There is no store field: storeGiven marks the store as given to the import, not read from
    // the sheet.
    k.fields << goods << field("name", QStringLiteral("商品名称"), {QStringLiteral("名称"), QStringLiteral("name")}, false)
             << field("count", QStringLiteral("实盘数量"),
                      {QStringLiteral("盘点数量"), QStringLiteral("数量"), QStringLiteral("quantity"), QStringLiteral("count")}, true);
    k.example = {QStringLiteral("0101001"), QStringLiteral("洗洁精"), QStringLiteral("12")};
    k.storeGiven = true;
    k.completes = true;
    k.rules = [](Session& session, const ImportKind& kind, const ImportOptions& options, const ImportMapping& mapping) {
        return std::make_unique<CountCheck>(session, kind, options, mapping);
    };
    return k;
}

}  // namespace

const QList<ImportKind>& importKinds() {
    // This order is the order importWords returns; the list is built once, on the first call.
    static const QList<ImportKind> kinds{
        dictionaryImport("goods", QStringLiteral("商品"), QStringLiteral("商品设置"), DictionaryKind::goods(),
                         {QStringLiteral("0101001"), QStringLiteral("洗洁精"), QStringLiteral("XJJ"), QStringLiteral("6901234567892"),
                          QStringLiteral("瓶"),
                          QStringLiteral("200"), QStringLiteral("20"), QStringLiteral("500毫升"), QStringLiteral("上海"),
                          QStringLiteral("720"), QStringLiteral("8.5")}),
        dictionaryImport("departments", QStringLiteral("部门"), QStringLiteral("部门设置"), DictionaryKind::departments(),
                         {QStringLiteral("0201"), QStringLiteral("一号仓库"), QStringLiteral("2"), QStringLiteral("YHCK"),
                          QStringLiteral("010-12345678")}),
        dictionaryImport("suppliers", QStringLiteral("往来单位"), QStringLiteral("供应商设置"), DictionaryKind::suppliers(),
                         {QStringLiteral("001"), QStringLiteral("华联日化有限公司"), QStringLiteral("01"), QStringLiteral("HLRH"),
                          QStringLiteral("010-12345678"), QStringLiteral("13800000000"), QString(),
                          QStringLiteral("北京市朝阳区"), QStringLiteral("张三"), QStringLiteral("6222000000000000"),
                          QStringLiteral("110105000000000")}),
        openingImport(), countsImport()};
    return kinds;
}

const ImportKind* findImportKind(const QString& word) {
    for (const ImportKind& k : importKinds())
        if (k.word == word) return &k;
    return nullptr;
}

const ImportKind& importKind(const QString& word) {
    if (const ImportKind* k = findImportKind(word)) return *k;
    // An unknown word throws; a caller that may hold one uses findImportKind instead.
    throw std::invalid_argument("no import kind " + word.toStdString());
}

const ImportKind& importKindOf(const DictionaryKind& dictionary) {
    for (const ImportKind& k : importKinds())
        if (k.dictionary == &dictionary || (k.dictionary && k.dictionary->id == dictionary.id)) return k;
    // Only the three dictionaries listed in importKinds have a kind; any other dictionary throws.
    throw std::logic_error("no import for the dictionary");
}

QStringList importWords() {
    QStringList out;
    for (const ImportKind& k : importKinds()) out << k.word;
    return out;
}

}  // namespace tv::exchange
