// Expansion-unit devices against a simulated panel: a Kavora configuration
// written and read back, and a read whose image does not decode.
#include "common/crc.h"
#include "eu_helpers.h"
#include "tests/model/comm_fixture.h"

namespace {

using TMemory = TSimPanel::TMemory;

// RegisterEUFamilies runs before each test, and the three TNoPort members hold COM1, COM2 and COM4
// for the whole test, so only the simulated panel on port 3 can answer a transfer.
class EUTransfer : public ::testing::Test {
protected:
    void SetUp() override { RegisterEUFamilies(); }
    // Every COMn other than the panel's points nowhere.
    TNoPort FNo1{1}, FNo2{2}, FNo4{4};
};

// K is built, its image is taken, the image is written to the panel and then read back into a
// fresh device, and the read-back fields are compared with the ones set on K.
TEST_F(EUTransfer, KavoraWriteThenRead)
{
    TSimPanel Panel(3);
    ASSERT_TRUE(Panel.IsOpen());
    auto K = NewKVR(QStringLiteral("K"));
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510000012345"));
    TCustomEUGroup *G = AddEUGroup(*K, 1, 0, 8, 8, 8);
    AddEUZone(*G, 0x8000, 2);
    AddEUZone(*G, Conn(3, 0), 0, 1, 1);
    TEUTMKey Key;
    Key.Code[0] = 0x42;
    Key.ArmRight = 1;
    K->TM()->SetTM(23, Key);
    // The snapshot is taken before EEWrite and holds what the encoder makes of K. Comparing it
    // with the panel memory checks that the write delivered that image byte for byte.
    TMemory Image{};
    K->EEGetData(Image.data());

    TProgressLog Log;
    K->EEWrite(3, Log.Handler());
    // The ASSERT ends the test before Log.Last() could be read from an empty record list.
    ASSERT_FALSE(Log.Records.empty());
    EXPECT_EQ(Log.Last().Kind, TEEProgressKind::Done);
    EXPECT_EQ(Panel.Memory(), Image);

    // A fresh device with no name, so mode, address, zone count and key 23 can only match if they
    // came from the panel.
    auto Back = NewKVR();
    TProgressLog ReadLog;
    Back->EERead(3, ReadLog.Handler());
    ASSERT_FALSE(ReadLog.Records.empty());
    EXPECT_EQ(ReadLog.Last().Kind, TEEProgressKind::Done);
    EXPECT_EQ(ReadLog.Last().Msg, QString::fromUtf8("Чтение EEPROM завершено"));
    EXPECT_EQ(Back->Mode(), 3);
    EXPECT_EQ(Back->RadioAddress(), QStringLiteral("25510000012345"));
    EXPECT_EQ(Back->TotalZoneCount(), 2);
    EXPECT_EQ(Back->TM()->GetTM(23), Key);
}

TEST_F(EUTransfer, ReadOfAnImageThatDoesNotDecodeFails)
{
    TSimPanel Panel(3);
    ASSERT_TRUE(Panel.IsOpen());
    TMemory Image{};
    Image[1] = 0x3F;
    Image[4] = 0x08;
    Image[17] = 0x80; // group 1
    Image[64] = 0x0C; // a zone of group 5, which does not exist
    // Byte 0 holds the CRC-8 of the 255 bytes after it, so the image passes the checksum and the
    // failure comes from decoding its content.
    Image[0] = Crc8(Image.data() + 1, 255);
    Panel.SetMemory(Image);

    auto L = NewLorin612();
    // L already holds a group, so a group count of 0 afterwards shows that the failed read cleared
    // the device rather than leaving its old groups.
    AddEUGroup(*L, 2);
    TProgressLog Log;
    L->EERead(3, Log.Handler());
    ASSERT_FALSE(Log.Records.empty());
    EXPECT_EQ(Log.Last().Kind, TEEProgressKind::Failed);
    EXPECT_EQ(Log.Last().Msg, QString::fromUtf8("Ошибка декодирования EEPROM"));
    EXPECT_EQ(L->GroupCount(), 0);
    // After the failure L still has a key table.
    ASSERT_NE(L->TM(), nullptr);
}

} // namespace
