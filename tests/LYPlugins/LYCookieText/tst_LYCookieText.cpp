/*
 * Checks that a raw cookie line is split into name and value without its attributes, and that a
 * map of cookies is joined into one text in a fixed order.
 */
#include "LYCookieText.h"
#include "LYTestMain.h"

class TestLYCookieText : public QObject
{
    Q_OBJECT
private slots:
    void splitPair_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("hasValue");
        QTest::newRow("with attributes") << "acf_uid=123; domain=.example.test; path=/" << "acf_uid" << "123" << true;
        QTest::newRow("base64 padding kept") << "tok=YWJjZA==; HttpOnly" << "tok" << "YWJjZA==" << true;
        // Only the first equals sign separates, so "a=b=c" stays whole as the value.
        QTest::newRow("equals inside the value") << "k=a=b=c" << "k" << "a=b=c" << true;
        QTest::newRow("empty value") << "e=; path=/" << "e" << "" << true;
        // The value is empty here as in the row above; only the returned flag tells "flag" from
        // "e=".
        QTest::newRow("no equals") << "flag; path=/" << "flag" << "" << false;
        QTest::newRow("empty") << "" << "" << "" << false;
    }
    void splitPair()
    {
        QFETCH(QString, raw);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, hasValue);
        QString n, v;
        QCOMPARE(LYCookieText::splitPair(raw, &n, &v), hasValue);
        QCOMPARE(n, name);
        QCOMPARE(v, value);
    }

    void joinIsSortedAndEndsEachPair()
    {
        QMap<QString, QString> cookies;
        QCOMPARE(LYCookieText::join(cookies), QString());
        cookies.insert(QStringLiteral("zeta"), QStringLiteral("1"));
        cookies.insert(QStringLiteral("alpha"), QStringLiteral("x=="));
        cookies.insert(QStringLiteral("Mid"), QString());
        // QMap orders its keys by character code, so the capital M (77) comes before the small a
        // (97), whatever the order of insertion.
        QCOMPARE(LYCookieText::join(cookies), QStringLiteral("Mid=;alpha=x==;zeta=1;"));
    }
};

LY_TEST_MAIN_CORE(TestLYCookieText)
#include "tst_LYCookieText.moc"
