// The rules of a barcode as typed, scanned or imported: kind, check digit, characters, in-store codes.
#include "core/terms/barcode.h"
#include "core/vouchers/scanentry.h"

#include <QtTest>

using namespace tv;

class TestBarcodeRules : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a text with the kind Barcode::kindOf must give and the refusal Barcode::check
    // must return, where an empty refusal means the text is accepted.
    void barcodeIsCheckedAsStored_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("refusal");
        // The kinds are stored as int because the data columns are declared as int.
        const int ean13 = int(BarcodeKind::Ean13), ean8 = int(BarcodeKind::Ean8), upca = int(BarcodeKind::UpcA),
                  c128 = int(BarcodeKind::Code128);
        // Empty text has no kind and is accepted, so a goods entry may go without a barcode.
        QTest::newRow("empty") << "" << int(BarcodeKind::None) << "";
        // Check digit by EAN-13 weighting: the first twelve digits weighted 1,3,1,3… sum to 128,
        // and 10 − 8 gives the final 2.
        QTest::newRow("EAN-13") << "6901234567892" << ean13 << "";
        QTest::newRow("EAN-13 check 0") << "4006381333931" << ean13 << "";
        QTest::newRow("EAN-13 wrong check") << "6901234567893" << ean13 << "条码校验位错误";
        // Swapping two neighbouring digits changes the weighted sum, so the stored check digit no
        // longer holds.
        QTest::newRow("EAN-13 digits swapped") << "6901234576892" << ean13 << "条码校验位错误";
        QTest::newRow("EAN-8") << "96385074" << ean8 << "";
        QTest::newRow("EAN-8 wrong check") << "96385075" << ean8 << "条码校验位错误";
        QTest::newRow("UPC-A") << "036000291452" << upca << "";
        QTest::newRow("UPC-A wrong check") << "036000291453" << upca << "条码校验位错误";
        // Fourteen digits fit none of the retail lengths, so the text is taken as Code128 and gets
        // no check digit test.
        QTest::newRow("14 digits as typed") << "12345678901234" << c128 << "";
        QTest::newRow("letters") << "AB-12.x" << c128 << "";
        QTest::newRow("blank inside") << "AB 12" << c128 << "条码只能由数字、字母、“-”和“.”组成！";
        QTest::newRow("chinese") << "条码1" << c128 << "条码只能由数字、字母、“-”和“.”组成！";
        QTest::newRow("slash") << "A/B" << c128 << "条码只能由数字、字母、“-”和“.”组成！";
        // Thirty characters is the longest length accepted; the next row shows that thirty-one is
        // refused.
        QTest::newRow("30 long") << QString(30, 'A') << c128 << "";
        QTest::newRow("31 long") << QString(31, 'A') << c128 << "条码不能超过30个字符！";
    }
    void barcodeIsCheckedAsStored() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, refusal);
        QCOMPARE(int(Barcode::kindOf(text)), kind);
        // A non-empty result is a refusal that carries its message and the field number passed in.
        const auto r = Barcode::check(text, 4);
        QCOMPARE(r ? r->text : QString(), refusal);
        if (r) QCOMPARE(r->field, 4);
    }

    // In-store codes: "20", ten digits of the serial, a check digit that holds; read back to the serial.
    void inStoreCodesCarryTheirSerial() {
        // 9999999999 is the largest serial that fits ten digits.
        for (qint64 serial : {1LL, 42LL, 9999999999LL}) {
            const QString code = Barcode::inStoreEan13(serial);
            QCOMPARE(code.size(), 13);
            QVERIFY(code.startsWith("20"));
            QVERIFY(Barcode::isInStore(code));
            QVERIFY(!Barcode::check(code));
            QCOMPARE(Barcode::inStoreSerial(code), serial);
        }
        // For serial 1 the first twelve digits are 200000000001; the weighted sum 2 + 1×3 = 5
        // gives the check digit 5.
        QCOMPARE(Barcode::inStoreEan13(1), QString("2000000000015"));
        QCOMPARE(Barcode::inStoreSerial("6901234567892"), -1);
        QCOMPARE(Barcode::inStoreSerial("2000000000016"), -1);  // check digit wrong
        QVERIFY(!Barcode::isInStore("6901234567892"));
    }

    // What a scan in a voucher's goods cell reads: a retail code whose check digit holds is a scan.
    void scannedTextsAndQuantities_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("scanned");
        QTest::newRow("EAN-13") << "6901234567892" << true;
        // Blanks around a scan are ignored.
        QTest::newRow("EAN-13 with blanks") << " 6901234567892 " << true;
        QTest::newRow("wrong check digit") << "6901234567893" << false;
        // A seven-digit goods code is no retail barcode length, so it counts as typed, not
        // scanned.
        QTest::newRow("goods code") << "0101001" << false;
        QTest::newRow("short code") << "QB" << false;
    }
    void scannedTextsAndQuantities() {
        QFETCH(QString, text);
        QFETCH(bool, scanned);
        QCOMPARE(ScanEntry::looksScanned(text), scanned);
    }

    void oneMoreOfALine() {
        // An empty quantity becomes 1, and text that is no number gives an empty result.
        QCOMPARE(ScanEntry::oneMore(""), QString("1"));
        QCOMPARE(ScanEntry::oneMore("2"), QString("3"));
        QCOMPARE(ScanEntry::oneMore("1.5"), QString("2.5"));
        QCOMPARE(ScanEntry::oneMore("x"), QString());
        QVERIFY(ScanEntry::addsToLineAbove(QStringLiteral("是")));
        QVERIFY(!ScanEntry::addsToLineAbove(QStringLiteral(" 否 ")));
    }
};

QTEST_GUILESS_MAIN(TestBarcodeRules)
#include "test_barcoderules.moc"
