// Each platform's records, byte for byte as they were written before the
// platforms read their messages through the JSON view: the first two
// records (a gift and a chat) of each codec benchmark's stream, fed the same
// way, against the records captured from the earlier reader. The clock's
// "time" is set aside where the record takes it from the clock.
#include "BilibiliCodec.h"
#include "BilibiliRecordWriter.h"
#include "ChushouPoll.h"
#include "ChushouRecordWriter.h"
#include "InkeCodec.h"
#include "InkeRecordWriter.h"
#include "LYFakeBilibiliServer.h"
#include "LYFakeChushouChat.h"
#include "LYFakeInkeServer.h"
#include "LYFakePandaServer.h"
#include "LYFakeQuanminServer.h"
#include "LYFakeZhanqiServer.h"
#include "LYGiftTable.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "LongzhuPollReply.h"
#include "LongzhuRecordWriter.h"
#include "PandaCodec.h"
#include "PandaRecordWriter.h"
#include "QuanminCodec.h"
#include "QuanminRecordWriter.h"
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"

#include <QRegularExpression>

using namespace LYTest;

namespace {

// The whole string is compared, so key order, the four-space indents and the final newline count
// as much as the values. Keys stand in alphabetical order, the way Qt's indented JSON lays them
// out. Gift id 99999 is one the table lacks, so price and type are both "0", while the name 鲜花 is
// the one the message carries. "T" stands where withoutClock() replaced the digits.
const char kZhanqiGift[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"1\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"99999\",\n"
                   "        \"giftName\": \"鲜花\",\n"
                   "        \"giftPrice\": \"0\",\n"
                   "        \"giftType\": \"0\",\n"
                   "        \"id\": \"100000\",\n"
                   "        \"level\": \"\",\n"
                   "        \"message\": \"\",\n"
                   "        \"name\": \"观众0\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"zhanqi\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"2\"\n"
                   "    },\n"
                   "    \"event\": \"GiftBarrage\"\n"
                   "}\n";
// A chat has the same set of keys as a gift, with the gift fields empty rather than left out;
// event becomes "Barrage" and type "1" instead of "2". The level "1" is the last argument of the
// row's chatMessage() call.
const char kZhanqiChat[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"\",\n"
                   "        \"giftPrice\": \"\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"100001\",\n"
                   "        \"level\": \"1\",\n"
                   "        \"message\": \"主播好厉害 666 第1条 \\\"引号\\\"\",\n"
                   "        \"name\": \"观众1\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"zhanqi\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"1\"\n"
                   "    },\n"
                   "    \"event\": \"Barrage\"\n"
                   "}\n";
// No gift table takes part for this platform: name, id and count come from the message itself. The
// 300 given to the fake server's gift() is written as giftPrice "3", so a change of that scale
// shows up here.
const char kInkeGift[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"1\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"11\",\n"
                   "        \"giftName\": \"玫瑰\",\n"
                   "        \"giftPrice\": \"3\",\n"
                   "        \"giftType\": \"1\",\n"
                   "        \"id\": \"100000\",\n"
                   "        \"level\": \"0\",\n"
                   "        \"message\": \"\",\n"
                   "        \"name\": \"观众0\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"inke\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"2\"\n"
                   "    },\n"
                   "    \"event\": \"GiftBarrage\"\n"
                   "}\n";
// The user id "100001" is given to messageFrame(), not to chat(), so this record also shows that
// the id is picked up from outside the chat part of the message.
const char kInkeChat[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"\",\n"
                   "        \"giftPrice\": \"\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"100001\",\n"
                   "        \"level\": \"1\",\n"
                   "        \"message\": \"主播好厉害 666 第1条 \\\"引号\\\"\",\n"
                   "        \"name\": \"观众1\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"inke\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"1\"\n"
                   "    },\n"
                   "    \"event\": \"Barrage\"\n"
                   "}\n";
// The avatar and the bid "p-2" are not arguments of the row; they come with the message the fake
// server builds. The row's two trailing 1s match giftCombo "1" and giftCount "1", and the unlisted
// id 99999 gives price and type "0".
const char kQuanminGift[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"http://img.test/g.png\",\n"
                   "        \"bid\": \"p-2\",\n"
                   "        \"giftCombo\": \"1\",\n"
                   "        \"giftCount\": \"1\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"99999\",\n"
                   "        \"giftName\": \"小心心\",\n"
                   "        \"giftPrice\": \"0\",\n"
                   "        \"giftType\": \"0\",\n"
                   "        \"id\": \"100000\",\n"
                   "        \"level\": \"\",\n"
                   "        \"message\": \"\",\n"
                   "        \"name\": \"观众0\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"quanmin\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"2\"\n"
                   "    },\n"
                   "    \"event\": \"GiftBarrage\"\n"
                   "}\n";
// The row passes no level to chatMessage(), and the record keeps level as an empty string, not
// "0". The bid here is "p-1" where the gift has "p-2", so the two rows cannot be swapped
// unnoticed.
const char kQuanminChat[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"http://img.test/a.png\",\n"
                   "        \"bid\": \"p-1\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"\",\n"
                   "        \"giftPrice\": \"\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"100001\",\n"
                   "        \"level\": \"\",\n"
                   "        \"message\": \"主播好厉害 666 第1条 \\\"引号\\\"\",\n"
                   "        \"name\": \"观众1\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"quanmin\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"1\"\n"
                   "    },\n"
                   "    \"event\": \"Barrage\"\n"
                   "}\n";
// The row supplies just the user and the count "100". The icon is the address handed to the record
// writer in panda(), so that address and this one have to be changed together.
const char kPandaGift[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"100\",\n"
                   "        \"giftIcon\": \"https://img.example/bamboo.png\",\n"
                   "        \"giftId\": \"206\",\n"
                   "        \"giftName\": \"竹子\",\n"
                   "        \"giftPrice\": \"10\",\n"
                   "        \"giftType\": \"0\",\n"
                   "        \"id\": \"100000\",\n"
                   "        \"level\": \"\",\n"
                   "        \"message\": \"\",\n"
                   "        \"name\": \"观众0\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"panda\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"2\"\n"
                   "    },\n"
                   "    \"event\": \"GiftBarrage\"\n"
                   "}\n";
// The icon address given to the writer must not leak into a chat: giftIcon stays empty here
// although panda() builds the writer the same way for both rows.
const char kPandaChat[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"\",\n"
                   "        \"giftPrice\": \"\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"100001\",\n"
                   "        \"level\": \"1\",\n"
                   "        \"message\": \"主播好厉害 666 第1条 \\\"引号\\\"\",\n"
                   "        \"name\": \"观众1\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"panda\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"1\"\n"
                   "    },\n"
                   "    \"event\": \"Barrage\"\n"
                   "}\n";
// The price is a decimal fraction: the 100 passed to the fake server's gift() ends up as "0.1".
// giftCombo is "0" here, whereas other platforms' gift records leave it empty, and giftType is
// empty where others write a digit.
const char kBilibiliGift[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"0\",\n"
                   "        \"giftCount\": \"1\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"1\",\n"
                   "        \"giftName\": \"辣条\",\n"
                   "        \"giftPrice\": \"0.1\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"100000\",\n"
                   "        \"level\": \"\",\n"
                   "        \"message\": \"\",\n"
                   "        \"name\": \"观众0\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"bilibili\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"2\"\n"
                   "    },\n"
                   "    \"event\": \"GiftBarrage\"\n"
                   "}\n";
// The last argument of the row's danmu() call, 1, becomes level "1"; the gift record of the same
// platform has an empty level.
const char kBilibiliChat[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"\",\n"
                   "        \"giftPrice\": \"\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"100001\",\n"
                   "        \"level\": \"1\",\n"
                   "        \"message\": \"主播好厉害 666 第1条 \\\"引号\\\"\",\n"
                   "        \"name\": \"观众1\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"bilibili\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"1\"\n"
                   "    },\n"
                   "    \"event\": \"Barrage\"\n"
                   "}\n";
// Both id and type are empty in this platform's records, for gifts as well as chats, so a reader
// has to tell the two apart by event. The 100000 in the row is not a user id and does not turn up
// under id.
const char kChushouGift[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"https://img.example/u/0.jpg\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"1\",\n"
                   "        \"giftIcon\": \"https://img.example/g/59.png\",\n"
                   "        \"giftId\": \"59\",\n"
                   "        \"giftName\": \"火箭\",\n"
                   "        \"giftPrice\": \"100\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"\",\n"
                   "        \"level\": \"\",\n"
                   "        \"message\": \"\",\n"
                   "        \"name\": \"观众0\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"chushou\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"\"\n"
                   "    },\n"
                   "    \"event\": \"GiftBarrage\"\n"
                   "}\n";
// Apart from the text, the name and the avatar, the row gives nothing that reaches the record; the
// "bp-2" of the enclosing reply is not written anywhere.
const char kChushouChat[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"https://img.example/u/1.jpg\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"\",\n"
                   "        \"giftPrice\": \"\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"\",\n"
                   "        \"level\": \"\",\n"
                   "        \"message\": \"主播好厉害 666 第1条 \\\"引号\\\"\",\n"
                   "        \"name\": \"观众1\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"chushou\",\n"
                   "        \"time\": \"T\",\n"
                   "        \"type\": \"\"\n"
                   "    },\n"
                   "    \"event\": \"Barrage\"\n"
                   "}\n";
// The item type "99999" is not in the gift table and is written as giftName, with giftId left
// empty and the price "0". The time is a real number instead of "T", since it is taken from the
// message: 1507012345678 milliseconds become 1507012345 seconds.
const char kLongzhuGift[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"https://img.test/0.png\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"1\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"99999\",\n"
                   "        \"giftPrice\": \"0\",\n"
                   "        \"giftType\": \"1\",\n"
                   "        \"id\": \"100000\",\n"
                   "        \"level\": \"0\",\n"
                   "        \"message\": \"\",\n"
                   "        \"name\": \"观众0\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"longzhu\",\n"
                   "        \"time\": \"1507012345\",\n"
                   "        \"type\": \"2\"\n"
                   "    },\n"
                   "    \"event\": \"GiftBarrage\"\n"
                   "}\n";
// The message's 1507012345679 milliseconds give the same second as the gift's. The fraction is cut
// off, not rounded, as rounding would give 1507012346.
const char kLongzhuChat[] = "{\n"
                   "    \"data\": {\n"
                   "        \"avatar\": \"https://img.test/1.png\",\n"
                   "        \"bid\": \"\",\n"
                   "        \"giftCombo\": \"\",\n"
                   "        \"giftCount\": \"\",\n"
                   "        \"giftIcon\": \"\",\n"
                   "        \"giftId\": \"\",\n"
                   "        \"giftName\": \"\",\n"
                   "        \"giftPrice\": \"\",\n"
                   "        \"giftType\": \"\",\n"
                   "        \"id\": \"100001\",\n"
                   "        \"level\": \"1\",\n"
                   "        \"message\": \"主播好厉害 666 第1条 \\\"引号\\\"\",\n"
                   "        \"name\": \"观众1\",\n"
                   "        \"noble\": \"0\",\n"
                   "        \"platform\": \"longzhu\",\n"
                   "        \"time\": \"1507012345\",\n"
                   "        \"type\": \"1\"\n"
                   "    },\n"
                   "    \"event\": \"Barrage\"\n"
                   "}\n";

// Shared by the chat rows of all the platforms. The plain quotes inside it make each codec undo
// the JSON escaping on the way in and each writer put it back, so the records hold \" where this
// text has ".
const QString kChatText = QStringLiteral("主播好厉害 666 第1条 \"引号\"");

using Sink = std::function<void(const QString &text, int kind)>;

// The clock's time set aside.
QString withoutClock(QString record)
{
    // The pattern wants one space after the colon, as in indented JSON, and at least one digit. An
    // empty or non-numeric time is therefore left as it is and fails the comparison with "T"
    // instead of being hidden by it.
    static const QRegularExpression time(QStringLiteral("\"time\": \"[0-9]+\""));
    // Works on the function's own copy, since replace() changes the string in place. For example
    // "time": "1507012345" becomes "time": "T", and the rest of the record is untouched.
    return record.replace(time, QStringLiteral("\"time\": \"T\""));
}

// A platform's gift table, kept away from the user's files. The gifts of
// the rows are ones the benchmarks' tables lack, so no table is written.
class Gifts
{
public:
    // The table is created in the body and not in the initializer list because the service
    // settings must be written first; created earlier, it could start from other settings than the
    // ones meant for this test.
    Gifts(const QString &fileName, LYGiftTable::DefaultEntry defaultEntry)
    {
        // Has to come before the table is created and loaded, so that anything the table reads
        // from the settings is already this test's own.
        m_appData.writeServices({{QStringLiteral("giftlist.api"), QString()}});
        m_table.reset(new LYGiftTable(QString(), fileName, defaultEntry));
        m_table->load();
    }
    // Gives the record writers a function to ask for a gift by id without handing them the table.
    // Entries are returned by value, so a writer holds no reference into the table.
    std::function<LYGiftEntry(const QString &)> lookup()
    {
        // Captures this, not the table, so the Gifts object must outlive every copy of the
        // function. The tests ensure it by declaring gifts before they call checkRow(), inside
        // which the writers live and die.
        return [this](const QString &id) { return m_table->gift(id); };
    }

private:
    // Declared before the table on purpose: members are destroyed in reverse order, so the table
    // goes first, while the temporary application data it was set up with still exists.
    LYTempAppData m_appData;
    // A scoped pointer allows the late creation in the constructor. It also makes Gifts impossible
    // to copy, which suits lookup(), whose function is tied to the address of this one object.
    QScopedPointer<LYGiftTable> m_table;
};

// Feeds the row's message through feed(message, sink), a platform's codec
// and record writer, and compares the one record it writes (lines left out).
template <typename Feed>
void checkRow(Feed feed, bool clockTime = true)
{
    // Column names and types must match those in addRows() exactly; Qt Test aborts on a fetch with
    // another type. Being a template, checkRow() takes each test's lambda as it is, whatever codec
    // it wraps.
    QFETCH(QByteArray, message);
    QFETCH(QString, record);
    QStringList records;
    // The sink writes into a local list by reference, so feed has to deliver everything before it
    // returns. A codec that queued its messages for later would leave the list empty, and a late
    // call would touch a list that is gone.
    feed(message, [&records](const QString &text, int kind) {
        // Output of kinds 1 and 7 is dropped before counting. Any other kind counts as a record,
        // so a writer that starts to use a new kind for something else would break the count
        // below.
        if (kind != 1 && kind != 7)
            records << text;
    });
    // Checked before at(0) is used, as that would be out of range on an empty list. It also
    // catches a message written twice. On failure QCOMPARE returns from checkRow() alone, which
    // does no harm because the call is the last statement of each test.
    QCOMPARE(records.size(), 1);
    // Without clockTime the record is compared as written, so a wrong time fails too. With it, any
    // run of digits passes as the time and the rest must still match exactly.
    QCOMPARE(clockTime ? withoutClock(records.at(0)) : records.at(0), record);
}

// Gives each platform the same two rows, so that checkRow() can serve them all. The message is raw
// bytes as the codec receives them, the record the text expected from the writer.
void addRows(const QByteArray &gift, const char *giftRecord, const QByteArray &chat, const char *chatRecord)
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("record");
    // The constants are UTF-8 bytes with Chinese text in them, hence fromUtf8(); a Latin-1
    // conversion would garble names and messages and fail every row.
    QTest::newRow("gift") << gift << QString::fromUtf8(giftRecord);
    QTest::newRow("chat") << chat << QString::fromUtf8(chatRecord);
}

} // namespace

// Qt Test pairs the slots by name: zhanqi_data() fills the rows, then zhanqi() runs once for each.
// The data slots build messages with the fake servers, the test slots join codec, writer and sink.
// As both codec and gift table are made inside the test slot, the chat row starts with nothing
// left over from the gift row.
class TestRecordsAsBefore : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first row, so that any conversion to local time gives the same result
    // whatever zone the machine is set to.
    void initTestCase() { qputenv("TZ", "Asia/Shanghai"); }

    void zhanqi_data()
    {
        // Users are numbered alike on most platforms: 观众0 with id 100000 sends the gift, 观众1 with
        // id 100001 the chat. The 99999 is the gift id, picked because the table does not have it.
        addRows(LYFakeZhanqiServer::giftMessage(123456, 100000, QStringLiteral("观众0"), 99999, QStringLiteral("鲜花"), 1),
                kZhanqiGift, LYFakeZhanqiServer::chatMessage(100001, QStringLiteral("观众1"), kChatText, 1), kZhanqiChat);
    }
    void zhanqi()
    {
        // Made outside the lambda, because the writer keeps a lookup function that points back
        // into this object.
        Gifts gifts(Rara::ZhanqiRecordWriter::giftCacheFileName(), &Rara::ZhanqiRecordWriter::defaultGiftEntry);
        checkRow([&gifts](const QByteArray &message, const Sink &sink) {
            // Gets the same number, 123456, that the gift row puts into its message.
            const Rara::ZhanqiRecordWriter writer(QStringLiteral("123456"), gifts.lookup(), sink);
            // The callback holds the writer by reference, so the writer has to be declared first
            // and is destroyed last. The event is ignored: each message the codec reports goes to
            // the writer, and a surplus one that yields a record fails the count in checkRow().
            Rara::ZhanqiCodec codec([&writer](Rara::ZhanqiCodec::Event, const Rara::ZhanqiMessage &m) { writer.write(m); });
            codec.feed(message);
        });
    }

    void inke_data()
    {
        // The fake server builds these frames as text, while the shared "message" column holds
        // bytes, hence toUtf8() here and the way back in inke().
        addRows(LYFakeInkeServer::messageFrame(
                    LYFakeInkeServer::gift(QStringLiteral("观众0"), 0, QStringLiteral("玫瑰"), 11, 1, 300), 100000)
                    .toUtf8(),
                kInkeGift,
                LYFakeInkeServer::messageFrame(LYFakeInkeServer::chat(QStringLiteral("观众1"), 1, kChatText), 100001)
                    .toUtf8(),
                kInkeChat);
    }
    void inke()
    {
        checkRow([](const QByteArray &message, const Sink &sink) {
            const Rara::InkeRecordWriter writer(sink);
            const Rara::InkeCodec codec([&writer](Rara::InkeCodec::Event, const Rara::InkeMessage &m) { writer.write(m); });
            // This codec takes a whole text frame in one const call, unlike the ones fed with
            // bytes, so there is no partial message to carry over between calls.
            codec.decode(QString::fromUtf8(message));
        });
    }

    void quanmin_data()
    {
        addRows(LYFakeQuanminServer::giftMessage(99999, QStringLiteral("100000"), QStringLiteral("观众0"),
                                                 QStringLiteral("小心心"), 1, 1),
                kQuanminGift, LYFakeQuanminServer::chatMessage(100001, QStringLiteral("观众1"), kChatText),
                kQuanminChat);
    }
    void quanmin()
    {
        Gifts gifts(Rara::QuanminRecordWriter::giftCacheFileName(), &Rara::QuanminRecordWriter::defaultGiftEntry);
        checkRow([&gifts](const QByteArray &message, const Sink &sink) {
            // The address given here appears in neither expected record. The messages bring
            // complete avatar addresses of their own, and those must be written unchanged.
            const Rara::QuanminRecordWriter writer(gifts.lookup(), sink, QUrl(QStringLiteral("https://avatar.test")));
            Rara::QuanminCodec codec(
                [&writer](Rara::QuanminCodec::Event, const Rara::QuanminMessage &m) { writer.write(m); });
            // Passes pointer and length, so the message may contain zero bytes; the row's array
            // outlives the call.
            codec.feed(message.constData(), message.size());
        });
    }

    void panda_data()
    {
        // The count is passed as the string "100" and not as a number, and so are the id and the
        // level of the chat, since this fake server takes them as text.
        addRows(LYFakePandaServer::bambooMessage(100000, QStringLiteral("观众0"), QStringLiteral("100")), kPandaGift,
                LYFakePandaServer::chatMessage(QStringLiteral("100001"), QStringLiteral("观众1"), kChatText,
                                               QStringLiteral("1")),
                kPandaChat);
    }
    void panda()
    {
        checkRow([](const QByteArray &message, const Sink &sink) {
            // The icon comes from the writer's settings and not from the message; it must equal
            // giftIcon in kPandaGift.
            const Rara::PandaRecordWriter writer(QStringLiteral("https://img.example/bamboo.png"), sink);
            Rara::PandaCodec codec([&writer](Rara::PandaCodec::Event, const Rara::PandaMessage &m) { writer.write(m); });
            codec.feed(message.constData(), message.size());
        });
    }

    void bilibili_data()
    {
        using S = LYFakeBilibiliServer;
        // gift() and danmu() build just the content; message() wraps it into what the codec is fed
        // with.
        addRows(S::message(S::gift(100000, QStringLiteral("观众0"), QStringLiteral("辣条"), 1, 1, 100)), kBilibiliGift,
                S::message(S::danmu(100001, QStringLiteral("观众1"), kChatText, 1)), kBilibiliChat);
    }
    void bilibili()
    {
        checkRow([](const QByteArray &message, const Sink &sink) {
            const Rara::BilibiliRecordWriter writer(sink);
            // The codec hands over a general LYJsonMessage here, not a message type of its own as
            // the Zhanqi, Quanmin and Panda codecs do, so picking out the fields is left to the
            // writer.
            Rara::BilibiliCodec codec([&writer](Rara::BilibiliCodec::Event, const LYJsonMessage &m) { writer.write(m); });
            codec.feed(message);
        });
    }

    void chushou_data()
    {
        using C = LYFakeChushouChat;
        // Each reply holds a list with a single item, which is what lets checkRow() expect a
        // single record. "bp-1" and "bp-2" belong to the reply and do not reach the records.
        addRows(C::reply(QStringLiteral("bp-1"),
                         {C::giftItem(QStringLiteral("观众0"), QStringLiteral("火箭"), 59, 100000,
                                      QStringLiteral("https://img.example/g/59.png"),
                                      QStringLiteral("https://img.example/u/0.jpg"))}),
                kChushouGift,
                C::reply(QStringLiteral("bp-2"),
                         {C::chatItem(QStringLiteral("观众1"), kChatText, QStringLiteral("https://img.example/u/1.jpg"))}),
                kChushouChat);
    }
    void chushou()
    {
        checkRow([](const QByteArray &message, const Sink &sink) {
            // No callback here: decode() returns the whole poll reply and the writer goes through
            // it. The temporary writer lives until the end of the statement, long enough for
            // write() to call the sink.
            Rara::ChushouRecordWriter(sink).write(Rara::ChushouPoll::decode(message));
        });
    }

    void longzhu_data()
    {
        // The JSON is built by hand for this platform. The numbers uid and newGrade come out as
        // the strings "100000" and "0": a grade of zero is written, not treated as absent.
        const QJsonObject user0{{"uid", 100000},
                                {"username", QStringLiteral("观众0")},
                                {"avatar", QStringLiteral("https://img.test/0.png")},
                                {"newGrade", 0}};
        const QJsonObject user1{{"uid", 100001},
                                {"username", QStringLiteral("观众1")},
                                {"avatar", QStringLiteral("https://img.test/1.png")},
                                {"newGrade", 1}};
        // The time has the form /Date(milliseconds+zone)/. The +0800 does not shift the result:
        // 1507012345678 gives 1507012345, with no eight hours added or taken away.
        const QJsonObject gift{{"type", "gift"},
                               {"msg", QJsonObject{{"itemType", QStringLiteral("99999")},
                                                   {"number", 1},
                                                   {"time", QStringLiteral("/Date(1507012345678+0800)/")},
                                                   {"user", user0}}}};
        const QJsonObject chat{{"type", "chat"},
                               {"msg", QJsonObject{{"content", kChatText},
                                                   {"time", QStringLiteral("/Date(1507012345679+0800)/")},
                                                   {"user", user1}}}};
        // Wraps the message as a poll answer: a list of one message inside a JSONP call, name and
        // brackets included. The decoder has to strip that wrapping before it can parse the JSON.
        const auto reply = [](const QJsonObject &message) {
            const QJsonObject body{{"from", 0}, {"next", 1}, {"msgs", QJsonArray{message}}};
            return "_c_1wt078i(" + QJsonDocument(body).toJson(QJsonDocument::Compact) + ");";
        };
        addRows(reply(gift), kLongzhuGift, reply(chat), kLongzhuChat);
    }
    void longzhu()
    {
        // Needed although the message names its gift: the item type is looked up in this table,
        // and the row tests what is written when the table has no entry for it.
        Gifts gifts(Rara::LongzhuRecordWriter::giftCacheFileName(), &Rara::LongzhuRecordWriter::defaultGiftEntry);
        // The time is the message's own.
        checkRow([&gifts](const QByteArray &message, const Sink &sink) {
            const Rara::LongzhuRecordWriter writer(gifts.lookup(), sink);
            // Looping over a data member of the temporary keeps the whole decoded reply alive
            // until the loop ends. Were messages turned into a function returning a reference, the
            // reply would have to be stored in a variable first.
            for (const LongzhuMessage &m : LongzhuPollReply::decode(message).messages)
                writer.write(m);
        }, false);
    }
};

// The moc include that follows must stay, as the class with Q_OBJECT is defined in this .cpp and
// not in a header; without it the meta-object code is missing at link time. Its name follows the
// name of the source file.
LY_TEST_MAIN_CORE(TestRecordsAsBefore)
#include "tst_RecordsAsBefore.moc"
