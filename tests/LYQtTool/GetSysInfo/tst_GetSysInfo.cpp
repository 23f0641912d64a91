/*
 * Checks the figures GetSysInfo reports about processor, memory, display adapters and network
 * speed. Most tests pass in a source of known content, either a fake class that answers from
 * fields set by the test or a real reader pointed at files in a temporary directory, and compare
 * the resulting text exactly. The speed tests serve a small page from a local HTTP server and run
 * the modal dialog against it, so every timer they need must be armed before the blocking call.
 * One test reads the real machine and checks only the shape of the results.
 */
#include "GetSysInfo.h"
#include "LYFakeHttpServer.h"
#include "LYTempAppData.h"
#include "LYWebTestMain.h"
#include "platform/LYDisplayAdapters.h"
#include "platform/LYMemoryStatus.h"
#include "platform/LYProcessorId.h"

#include <QDialog>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <array>

using Rara::GetSysInfo;

namespace {

// Processor that answers from tables instead of the hardware. The overridden methods are const, so
// the bookkeeping they change, the stamp position and the list of sleeps, has to be mutable.
class FakeProcessor : public Rara::LYProcessorId
{
public:
    // Registers by leaf number, in the order EAX, EBX, ECX, EDX.
    QMap<quint32, std::array<quint32, 4>> leaves;
    QList<quint64> stamps;
    mutable int nextStamp = 0;
    // Waits are recorded rather than carried out, so a test can check the requested length without
    // losing the time.
    mutable QList<int> sleeps;

    // An absent leaf returns false and still fills all four registers with zero, so the caller
    // never reads uninitialised values.
    bool query(quint32 leaf, quint32 regs[4]) const override
    {
        const std::array<quint32, 4> r = leaves.value(leaf, {0, 0, 0, 0});
        std::copy(r.begin(), r.end(), regs);
        return leaves.contains(leaf);
    }
    // Each call consumes one stamp. Reading past the end of the list gives 0 instead of failing.
    quint64 timeStamp() const override { return stamps.value(nextStamp++); }
    void sleepMs(int ms) const override { sleeps << ms; }

    // Packs four bytes from offset at into a register value, lowest address in the lowest byte, as
    // x86 does. The loop starts with the highest byte: "Genu" becomes 0x756E6547. Positions beyond
    // the end count as zero.
    static quint32 word(const QByteArray &bytes, int at)
    {
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | quint8(at + i < bytes.size() ? bytes.at(at + i) : '\0');
        return v;
    }
    void setBrand(QByteArray brand)
    {
        // Brings the text to exactly 48 bytes, padding with zeros or cutting, because three leaves
        // of four 4-byte registers carry 3 * 16 = 48.
        brand = brand.leftJustified(48, '\0', true);
        // Leaf 0x80000002 gets bytes 0 to 15, 0x80000003 bytes 16 to 31 and 0x80000004 bytes 32 to
        // 47.
        for (quint32 i = 0; i < 3; ++i)
            leaves[0x80000002u + i] = {word(brand, 16 * i), word(brand, 16 * i + 4), word(brand, 16 * i + 8),
                                       word(brand, 16 * i + 12)};
    }
    void setVendor(const QByteArray &v) // leaf 0 spreads it over EBX, EDX, ECX
    {
        // The array runs EBX, ECX, EDX after the first entry while the text runs EBX, EDX, ECX,
        // hence offsets 0, 8, 4. For "GenuineIntel" that stores "Genu", "ntel", "ineI".
        leaves[0] = {0x16, word(v, 0), word(v, 8), word(v, 4)};
    }
};

// Memory source with settable figures in bytes. With ok cleared, read() returns false and leaves
// the caller's variables untouched.
class FakeMemory : public Rara::LYMemoryStatus
{
public:
    bool ok = true;
    quint64 physical = 0;
    quint64 virt = 0;
    bool read(quint64 *p, quint64 *v) const override
    {
        if (!ok)
            return false;
        *p = physical;
        *v = virt;
        return true;
    }
};

QStringList qt(const std::vector<std::string> &v)
{
    QStringList out;
    for (const std::string &s : v)
        out << QString::fromStdString(s);
    return out;
}

// Returns false if the file cannot be opened or the write comes up short. The file is closed on
// return, so the content is on disk before the code under test reads it.
bool writeFile(const QString &path, const QByteArray &content)
{
    // QFile does not create missing directories, and the PCI tree below needs one per device.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Builds a result page. A null argument leaves out that figure's whole block, as on a page still
// measuring; text that is not a number still produces the block.
QByteArray speedPage(const QByteArray &down, const QByteArray &up)
{
    QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>measuring</p>";
    if (!down.isNull())
        body += "<div class=\"dn-result\"><span id=\"V\">" + down + "</span><i>Mbps</i></div>";
    if (!up.isNull())
        body += "<div class=\"up-result\"><span id=\"j\">" + up + "</span><i>Mbps</i></div>";
    return body + "</body></html>";
}

LYTest::LYHttpAnswer htmlAnswer(const QByteArray &page)
{
    // With no-store the browser does not reuse an earlier copy, which matters when a test changes
    // the answer at the same address between two calls.
    return LYTest::LYHttpAnswer::make(200, page, "text/html; charset=utf-8").header("Cache-Control", "no-store");
}

} // namespace

class TestGetSysInfo : public QObject
{
    Q_OBJECT
private slots:
    void cpuTypeIsTheBrandText_data()
    {
        QTest::addColumn<QByteArray>("brand");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("AMD Ryzen 7 5800X 8-Core Processor")
                               << "AMD Ryzen 7 5800X 8-Core Processor";
        QTest::newRow("leading blanks kept") << QByteArray("       Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz")
                                             << "       Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz";
        const QByteArray full(48, 'x');
        // No terminating zero fits here, so the reader has to stop at 48 bytes by itself.
        QTest::newRow("all 48 bytes used") << full << QString::fromLatin1(full);
        // The explicit length of 22 keeps the bytes after the embedded zero; without it the array
        // would end at "Fast CPU" and the row would prove nothing.
        QTest::newRow("ends at first zero") << QByteArray("Fast CPU\0trailing junk", 22) << "Fast CPU";
        QTest::newRow("no brand leaves") << QByteArray() << "";
    }

    void cpuTypeIsTheBrandText()
    {
        QFETCH(QByteArray, brand);
        QFETCH(QString, expected);
        FakeProcessor cpu;
        // The empty row leaves the leaf table empty, so query() returns false, which differs from
        // a brand made of 48 zeros.
        if (!brand.isEmpty())
            cpu.setBrand(brand);
        QCOMPARE(QString::fromStdString(GetSysInfo::GetCPUType(cpu)), expected);
    }

    void manIdIsTheVendorWord_data()
    {
        QTest::addColumn<QByteArray>("vendor");
        QTest::newRow("intel") << QByteArray("GenuineIntel");
        QTest::newRow("amd") << QByteArray("AuthenticAMD");
        QTest::newRow("hygon") << QByteArray("HygonGenuine");
    }

    void manIdIsTheVendorWord()
    {
        QFETCH(QByteArray, vendor);
        FakeProcessor cpu;
        cpu.setVendor(vendor);
        const std::string id = GetSysInfo::GetManID(cpu);
        QCOMPARE(id.size(), size_t(12));
        QCOMPARE(QByteArray::fromStdString(id), vendor);
        // A processor that answers no leaf gives an empty text, not twelve zero characters.
        QCOMPARE(GetSysInfo::GetManID(FakeProcessor()), std::string());
    }

    // The stamps lie 50 ms, or 50000 microseconds, apart, so the result is the tick difference
    // divided by 50000: 150000000 / 50000 = 3000.
    void cpuFreqIsTicksPerMicrosecond_data()
    {
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("second");
        QTest::addColumn<long>("mhz");
        QTest::newRow("3 GHz") << quint64(1000) << quint64(1000 + 150000000) << 3000L;
        // 124999999 / 50000 is 2499.99998, which is cut and not rounded.
        QTest::newRow("remainder dropped") << quint64(0) << quint64(124999999) << 2499L;
        // The low 32 bits go from 0xFFFFFF00 past zero. Their difference modulo 2^32 is still
        // 120000000, giving 2400.
        QTest::newRow("low half wraps") << quint64(0x1FFFFFF00) << quint64(0x1FFFFFF00 + 120000000) << 2400L;
        // Only the low halves count: 50000000 - 0 gives 1000, although the full stamps differ by
        // far more.
        QTest::newRow("high half ignored") << quint64(0x500000000) << quint64(0x900000000 + 50000000) << 1000L;
        QTest::newRow("no counter") << quint64(0) << quint64(0) << 0L;
    }

    void cpuFreqIsTicksPerMicrosecond()
    {
        QFETCH(quint64, first);
        QFETCH(quint64, second);
        QFETCH(long, mhz);
        FakeProcessor cpu;
        cpu.stamps = {first, second};
        QCOMPARE(GetSysInfo::GetCPUFreq(cpu), mhz);
        // Exactly one wait of 50 ms is expected; the divisor in the rows above depends on it.
        QCOMPARE(cpu.sleeps, QList<int>{50});
    }

    // The "MB" in these texts is 1024 * 1000 = 1024000 bytes, rounded down. 8589934592 / 1024000
    // is 8388.6, so 8388 is expected, and 1023999 bytes give 0 while one more gives 1.
    void memoryTexts_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("physical");
        QTest::addColumn<quint64>("virt");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("8 GiB, 128 TiB space")
            << true << quint64(8589934592ULL) << quint64(140737488351232ULL)
            << QStringList{"Physical memory:8388 MB", "Virtual memory:137438953 MB"};
        QTest::newRow("below one unit") << true << quint64(1023999) << quint64(1024000)
                                        << QStringList{"Physical memory:0 MB", "Virtual memory:1 MB"};
        QTest::newRow("32-bit space") << true << quint64(4294967296ULL) << quint64(2147352576ULL)
                                      << QStringList{"Physical memory:4194 MB", "Virtual memory:2097 MB"};
        // The failure texts have a blank after the colon, the figures have none; both are compared
        // to the letter.
        QTest::newRow("no figures") << false << quint64(0) << quint64(0)
                                    << QStringList{"Physical memory: faild!", "Virtual memory: faild!"};
    }

    void memoryTexts()
    {
        QFETCH(bool, ok);
        QFETCH(quint64, physical);
        QFETCH(quint64, virt);
        QFETCH(QStringList, expected);
        FakeMemory memory;
        memory.ok = ok;
        memory.physical = physical;
        memory.virt = virt;
        QCOMPARE(qt(GetSysInfo::GetMemoryInfo(memory)), expected);
    }

    void meminfoIsRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("physicalText");
        // The file counts in units of 1024 bytes, so 8388608 kB is 8589934592 bytes and shows as
        // 8388 MB.
        QTest::newRow("usual") << QByteArray("MemTotal:        8388608 kB\nMemFree:         1234 kB\n") << true
                               << "Physical memory:8388 MB";
        QTest::newRow("not first line") << QByteArray("Foo: 1 kB\nMemTotal: 16384000 kB\n") << true
                                        << "Physical memory:16384 MB";
        QTest::newRow("no total") << QByteArray("MemFree: 1234 kB\n") << false << "Physical memory: faild!";
        QTest::newRow("garbled total") << QByteArray("MemTotal: lots kB\n") << false << "Physical memory: faild!";
        QTest::newRow("no file") << QByteArray() << false << "Physical memory: faild!";
    }

    void meminfoIsRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QString, physicalText);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("meminfo"));
        // Null content means that no file is written at all, which is the "no file" row.
        if (!content.isNull())
            QVERIFY(writeFile(path, content));
        const Rara::LYMemoryStatus memory(path);
        quint64 p = 0, v = 0;
        QCOMPARE(memory.read(&p, &v), ok);
        const QStringList texts = qt(GetSysInfo::GetMemoryInfo(memory));
        QCOMPARE(texts.value(0), physicalText);
        if (ok) {
            // The virtual figure does not come from the file; it is the address space available to
            // a process.
            QCOMPARE(v, Rara::LYMemoryStatus::userAddressSpace());
            QVERIFY(v > 0);
        }
    }

    void displayAdaptersFromPciTree_data()
    {
        QTest::addColumn<bool>("withIds");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("named from id list")
            << true
            << QStringList{"Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]",
                           "NVIDIA Corporation GP106 [GeForce GTX 1060 6GB]",
                           "Display adapter [1234:1111]"};
        // Without names the ids themselves are shown, in hex without the 0x prefix. The first row
        // expects the same form for 1234:1111, which its list does not contain.
        QTest::newRow("no id list") << false
                                    << QStringList{"Display adapter [8086:3e92]", "Display adapter [10de:1c03]",
                                                   "Display adapter [1234:1111]"};
    }

    void displayAdaptersFromPciTree()
    {
        QFETCH(bool, withIds);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("devices"));
        struct Dev { const char *addr, *cls, *vendor, *device; };
        // Only classes starting with 0x03 are display devices, whatever their subclass, so the
        // bridge and the audio device must not appear. The expected lists follow the order of the
        // addresses.
        const Dev devs[] = {
            {"0000:00:00.0", "0x060000", "0x8086", "0x3e30"}, // host bridge
            {"0000:00:02.0", "0x030000", "0x8086", "0x3e92"}, // VGA
            {"0000:00:1f.3", "0x040300", "0x8086", "0xa348"}, // audio
            {"0000:01:00.0", "0x030200", "0x10de", "0x1c03"}, // 3D controller
            {"0000:02:00.0", "0x038000", "0x1234", "0x1111"}, // other display, unknown to the list
        };
        for (const Dev &d : devs) {
            const QString base = root + QLatin1Char('/') + QLatin1String(d.addr) + QLatin1Char('/');
            QVERIFY(writeFile(base + "class", QByteArray(d.cls) + '\n'));
            QVERIFY(writeFile(base + "vendor", QByteArray(d.vendor) + '\n'));
            QVERIFY(writeFile(base + "device", QByteArray(d.device) + '\n'));
        }
        const QString ids = dir.filePath(QStringLiteral("pci.ids"));
        // The list holds traps for a careless parser: a neighbouring device before the wanted one,
        // a subsystem line with two tabs, and a class section whose indented lines look like
        // device lines.
        QVERIFY(writeFile(ids, "# comment\n"
                               "10de  NVIDIA Corporation\n"
                               "\t1c02  GP106 [GeForce GTX 1060 3GB]\n"
                               "\t1c03  GP106 [GeForce GTX 1060 6GB]\n"
                               "\t\t1043 85ac  some board\n"
                               "8086  Intel Corporation\n"
                               "\t3e30  8th Gen Core 8 core Desktop Processor Host Bridge\n"
                               "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                               "C 03  Display controller\n"
                               "\t00  VGA compatible controller\n"));
        const Rara::LYDisplayAdapters adapters(root, withIds ? ids : QString());
        QCOMPARE(qt(GetSysInfo::GetDisplayCardInfo(adapters)), expected);
    }

    void displayAdapterEdgeCases()
    {
        QTemporaryDir dir;
        // A missing device directory gives an empty list, not an error entry.
        QCOMPARE(qt(GetSysInfo::GetDisplayCardInfo(Rara::LYDisplayAdapters(dir.filePath("none"), QString()))),
                 QStringList());
        // A name longer than a description may be is cut to 127 characters.
        const QString root = dir.filePath(QStringLiteral("devices"));
        QVERIFY(writeFile(root + "/0000:00:02.0/class", "0x030000\n"));
        QVERIFY(writeFile(root + "/0000:00:02.0/vendor", "0xabcd\n"));
        QVERIFY(writeFile(root + "/0000:00:02.0/device", "0x0001\n"));
        // This device has an unreadable class and no vendor or device file; it has to be skipped,
        // leaving one entry.
        QVERIFY(writeFile(root + "/0000:00:03.0/class", "garbage\n"));
        const QString ids = dir.filePath(QStringLiteral("pci.ids"));
        // The joined name is "Vendor " plus 200 letters, 207 characters in all, well over the
        // limit.
        QVERIFY(writeFile(ids, "abcd  Vendor\n\t0001  " + QByteArray(200, 'n') + "\n"));
        const QStringList out = qt(GetSysInfo::GetDisplayCardInfo(Rara::LYDisplayAdapters(root, ids)));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.at(0).size(), 127);
        QVERIFY(out.at(0).startsWith(QLatin1String("Vendor nnn")));
    }

    void machineSourcesGiveWellFormedFigures()
    {
        GetSysInfo info;
        QVERIFY(info.getCpuCoreNum() > 0);
        const QStringList memory = qt(info.GetMemoryInfo());
        QCOMPARE(memory.size(), 2);
        // The leading [1-9] rejects both a zero figure and the failure text.
        QVERIFY2(QRegularExpression(QStringLiteral("^Physical memory:[1-9]\\d* MB$")).match(memory.at(0)).hasMatch(),
                 qPrintable(memory.at(0)));
        QVERIFY2(QRegularExpression(QStringLiteral("^Virtual memory:[1-9]\\d* MB$")).match(memory.at(1)).hasMatch(),
                 qPrintable(memory.at(1)));
#if defined(__x86_64__) || defined(__i386__)
        QCOMPARE(info.GetManID().size(), size_t(12));
        QVERIFY(info.GetCPUFreq() > 0);
#endif
        // These results depend on the machine and may be empty, so the calls only have to return.
        info.GetCPUType();
        info.GetDisplayCardInfo();
    }

    void speedTestReadsBothFigures_data()
    {
        QTest::addColumn<QByteArray>("down");
        QTest::addColumn<QByteArray>("up");
        QTest::addColumn<float>("downMbps");
        QTest::addColumn<float>("upMbps");
        QTest::newRow("both") << QByteArray("12.5") << QByteArray("3.25") << 12.5f << 3.25f;
        // An unreadable download figure becomes 0, and the upload figure still ends the test.
        QTest::newRow("download not a number") << QByteArray("fast") << QByteArray("3.25") << 0.0f << 3.25f;
    }

    void speedTestReadsBothFigures()
    {
        QFETCH(QByteArray, down);
        QFETCH(QByteArray, up);
        QFETCH(float, downMbps);
        QFETCH(float, upMbps);
        LYTest::LYTempAppData appData;
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(htmlAnswer(speedPage(down, up)));
        appData.writeServices({{QStringLiteral("speedtest.page"), server.urlText()}});
        GetSysInfo::setSpeedPollMs(100);
        QWidget parent;
        // Starting at -1 tells a written 0 apart from a figure that was never written.
        NetSpeed speed{-1.0f, -1.0f};
        GetSysInfo info;
        QTimer safety; // never leaves the test hanging in the modal loop
        closeDialogAfter(&safety, &info, 120000);

        // Blocks in the dialog's modal loop until the dialog closes.
        info.GetNetworkSpeed(&parent, speed);
        // A timer still running shows that the dialog closed by itself and was not ended by the
        // safety timer.
        QVERIFY(safety.isActive());
        QCOMPARE(speed.downloadMbps, downMbps);
        QCOMPARE(speed.uploadMbps, upMbps);
        // After the call the objects still exist, with the dialog hidden and owned by the parent
        // and the polling stopped.
        QVERIFY(info.speedDialog && info.speedView && info.pollTimer);
        QCOMPARE(info.speedDialog->parent(), &parent);
        QVERIFY(!info.speedDialog->isVisible());
        QVERIFY(!info.pollTimer->isActive());
        QCOMPARE(info.speedDialog->size(), QSize(500, 500));
    }

    void downloadOnlyKeepsPollingUntilClosed()
    {
        LYTest::LYTempAppData appData;
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(htmlAnswer(speedPage("12.5", QByteArray())));
        appData.writeServices({{QStringLiteral("speedtest.page"), server.urlText()}});
        GetSysInfo::setSpeedPollMs(100);
        QWidget parent;
        NetSpeed speed{-1.0f, -1.0f};
        GetSysInfo info;

        // Inside the modal loop: once the figure is there, clear it, see a
        // later poll write it again, then close the dialog as a user would.
        int stage = 0;
        QTimer watcher;
        // Stage 0 waits for the first figure and wipes it, so its return in stage 1 can only come
        // from another poll. A QVERIFY that fails here leaves just the lambda, and the safety
        // timer then ends the loop.
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (stage == 0 && speed.downloadMbps == 12.5f) {
                speed.downloadMbps = 0.0f;
                stage = 1;
            } else if (stage == 1 && speed.downloadMbps == 12.5f) {
                stage = 2;
                QVERIFY(info.speedDialog && info.speedDialog->isVisible());
                info.speedDialog->close();
            }
        });
        watcher.start(20);
        QTimer safety;
        closeDialogAfter(&safety, &info, 120000);

        info.GetNetworkSpeed(&parent, speed);
        // Stage 2 is reached only through the watcher's close, so a dialog ended by the safety
        // timer fails here.
        QCOMPARE(stage, 2);
        QCOMPARE(speed.downloadMbps, 12.5f);
        QCOMPARE(speed.uploadMbps, -1.0f);
        QVERIFY(!info.pollTimer->isActive());

        // A later call makes new objects and moves the references to them.
        QPointer<QDialog> first = info.speedDialog;
        server.setDefaultAnswer(htmlAnswer(speedPage("20", "5")));
        // The watcher still ticks during this call but does nothing in stage 2; the safety timer
        // armed earlier covers this loop too.
        info.GetNetworkSpeed(&parent, speed);
        QCOMPARE(speed.uploadMbps, 5.0f);
        QVERIFY(first && info.speedDialog && first != info.speedDialog);
        QCOMPARE(parent.findChildren<QDialog *>().size(), 2);
    }

    void speedTestNeedsAConfiguredPage_data()
    {
        QTest::addColumn<bool>("writeFile");
        QTest::addColumn<QString>("address");
        QTest::newRow("built-in default") << false << QString();
        QTest::newRow("empty setting") << true << QString();
        QTest::newRow("not a web address") << true << QStringLiteral("ftp://127.0.0.1/");
    }

    void speedTestNeedsAConfiguredPage()
    {
        // Inside this method the flag hides the helper function of the same name.
        QFETCH(bool, writeFile);
        QFETCH(QString, address);
        LYTest::LYTempAppData appData;
        if (writeFile)
            appData.writeServices({{QStringLiteral("speedtest.page"), address}});
        QWidget parent;
        // Recognisable values, to show that a skipped test leaves the caller's figures alone.
        NetSpeed speed{7.0f, 8.0f};
        GetSysInfo info;
        QTimer safety;
        closeDialogAfter(&safety, &info, 30000);
        // Has to come before the call. It also makes the test fail if the warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("speed test skipped")));
        info.GetNetworkSpeed(&parent, speed);
        QVERIFY(safety.isActive());
        QCOMPARE(speed.downloadMbps, 7.0f);
        QCOMPARE(speed.uploadMbps, 8.0f);
        QVERIFY(!info.speedDialog);
        QVERIFY(parent.findChildren<QDialog *>().isEmpty());
    }

private:
    // Armed before the dialog exists, so the lambda looks the dialog up only when it fires and
    // does nothing if there is none. The GetSysInfo object must outlive the timer, which the
    // callers ensure by declaring the timer after it. Being no slot, this helper is not run as a
    // test.
    void closeDialogAfter(QTimer *timer, GetSysInfo *info, int ms)
    {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [info] {
            if (info->speedDialog)
                info->speedDialog->close();
        });
        timer->start(ms);
    }
};

LY_WEB_TEST_MAIN(TestGetSysInfo)
#include "tst_GetSysInfo.moc"
