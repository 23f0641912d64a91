/*
 * Checks two functions over host names with tables of rows: one cuts a host down to its
 * registrable domain, the other decides whether a cookie's domain or a host falls under a given
 * site. Qt Test runs each check once per row of the _data method that bears its name, and the
 * check fetches its columns by name. Rows share no state, so a new case is one more line.
 */
#include "LYTestMain.h"
#include "LYSiteDomain.h"

class TestLYSiteDomain : public QObject
{
    Q_OBJECT

private slots:
    void registrableDomain_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        QTest::newRow("www host") << "www.zhanqi.tv" << "zhanqi.tv";
        QTest::newRow("bare domain") << "zhanqi.tv" << "zhanqi.tv";
        // The suffix com.cn has two labels, so three are kept; keeping two would give com.cn
        // itself.
        QTest::newRow("two-label suffix") << "a.b.example.com.cn" << "example.com.cn";
        QTest::newRow("upper case, final dot") << "WWW.Zhanqi.TV." << "zhanqi.tv";
        // Cutting an address to its last two labels would give 0.1, so it has to come back whole.
        QTest::newRow("address") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("no known suffix") << "localhost" << "localhost";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("sub-domain") << "passport.douyu.com" << "douyu.com";
        QTest::newRow("two-label suffix, three labels") << "www.example.co.uk" << "example.co.uk";
        QTest::newRow("unknown suffix") << "passport.douyu.test" << "douyu.test";
        QTest::newRow("cookie form") << ".douyu.com" << "douyu.com";
    }

    void registrableDomain()
    {
        QFETCH(QString, host);
        QFETCH(QString, domain);
        QCOMPARE(LYSiteDomain::registrableDomain(host), domain);
    }

    void belongsTo_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("belongs");
        QTest::newRow("domain cookie") << ".zhanqi.tv" << "zhanqi.tv" << true;
        QTest::newRow("host cookie") << "www.zhanqi.tv" << "zhanqi.tv" << true;
        QTest::newRow("deeper host") << "a.passport.zhanqi.tv" << "zhanqi.tv" << true;
        QTest::newRow("other case") << "WWW.ZHANQI.TV" << "zhanqi.tv" << true;
        // The site has to stand at the end of the domain, not at its start.
        QTest::newRow("site name inside another domain") << "zhanqi.tv.evil.example" << "zhanqi.tv" << false;
        // The text does end with zhanqi.tv, so a bare suffix test would accept it; the match must
        // also begin at a dot or at the start.
        QTest::newRow("site name as a prefix") << "evilzhanqi.tv" << "zhanqi.tv" << false;
        QTest::newRow("name only") << "zhanqi.example" << "zhanqi.tv" << false;
        QTest::newRow("the suffix alone") << ".tv" << "zhanqi.tv" << false;
        QTest::newRow("empty domain") << "" << "zhanqi.tv" << false;
        // Every string ends with the empty string, so an empty site needs a refusal of its own.
        QTest::newRow("no site") << "www.zhanqi.tv" << "" << false;
        QTest::newRow("same address") << "127.0.0.1" << "127.0.0.1" << true;
        QTest::newRow("other address") << "127.0.0.2" << "127.0.0.1" << false;
        // The dot rule that admits sub-domains must not apply to addresses, which match only
        // themselves.
        QTest::newRow("name under an address") << "x.127.0.0.1" << "127.0.0.1" << false;
        QTest::newRow("address inside a name") << "x127.0.0.1" << "127.0.0.1" << false;
        QTest::newRow("name as a suffix") << "notdouyu.com" << "douyu.com" << false;
        QTest::newRow("other site") << ".example.com" << "douyu.com" << false;
    }

    void belongsTo()
    {
        QFETCH(QString, domain);
        QFETCH(QString, site);
        QFETCH(bool, belongs);
        QCOMPARE(LYSiteDomain::belongsTo(domain, site), belongs);
    }
};

LY_TEST_MAIN_CORE(TestLYSiteDomain)

#include "tst_LYSiteDomain.moc"
