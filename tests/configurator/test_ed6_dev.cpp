// The Lorin6 device editor, driven through its widgets: texts, loading by
// variant, the enabling rules, the input checks and the store.
#include "configurator/editors/elorin6dev.h"
#include "ed6_fixture.h"
#include "configurator/editors/edcache.h"
#include "tests/model/lorin6_testutil.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>

namespace {
// Collects a combo box's item texts in row order, so that a whole drop-down list can be compared
// with one EXPECT_EQ. A combo box with no items gives an empty list.
QStringList Items(const QComboBox *L)
{
    QStringList S;
    for (int I = 0; I < L->count(); ++I)
        S << L->itemText(I);
    return S;
}
} // namespace

// Fixture for the device editor tests. It builds on Ed6Test, which provides the device (Dev()),
// the show, press, type, choose and click helpers and the captured message boxes. It adds two ways
// to open the editor and one check that labels follow their controls.
class Ed6Dev : public Ed6Test {
protected:
    // The device with Variant shown and in edit mode.
    TfrmEditLorin6Device *EditVariant(uint16_t Variant)
    {
        // The variant is set before Show so that the load sees it and picks the matching enabled
        // sections.
        Dev().SetVariant(Variant);
        // Clears the modified mark left by the setters, so that a later GetModified() check
        // reflects only what OK stored.
        Dev().SetModified(false);
        auto *Ed = Show<TfrmEditLorin6Device>(&Dev());
        PressEdit();
        // EXPECT rather than ASSERT, because a helper returning a pointer cannot use ASSERT; the
        // caller still gets the editor if edit mode failed.
        EXPECT_TRUE(Ed->Editing());
        return Ed;
    }
    // Shows the device as it currently stands, without forcing a variant or entering edit mode.
    // LoadingShowsTheFieldsOfTheVariant discards the result of later calls and keeps its first
    // pointer, so it relies on Show reloading that same editor.
    TfrmEditLorin6Device *ShowDev() { return Show<TfrmEditLorin6Device>(&Dev()); }

    // Every label follows the enabled state of its focus control.
    static void ExpectLabelsFollow(QWidget *Panel)
    {
        // Only labels with a buddy are checked. The failure message names the label text and the
        // buddy's object name, so a mismatch is easy to locate.
        for (QLabel *L : Panel->findChildren<QLabel *>()) {
            if (L->buddy()) {
                EXPECT_EQ(L->isEnabled(), L->buddy()->isEnabled())
                    << L->text().toStdString() << " / " << L->buddy()->objectName().toStdString();
            }
        }
    }
};

// Checks the static texts, the list contents and the label-to-control pairing. It runs before any
// edit, so the values come from the editor's construction and the first load.
TEST_F(Ed6Dev, TheFormHasItsComponentsAndTexts)
{
    TfrmEditLorin6Device *Ed = ShowDev();
    ASSERT_NE(Ed, nullptr);
    QWidget *P = Ed->EditPanel();
    QStringList Rows;
    // Twelve rows, one per VariantNames entry, in the same order as the variant numbers used
    // everywhere below. Row N of DeviceType is variant N.
    for (int I = 0; I < 12; ++I)
        Rows << U("Лорин6 ") + VariantNames[I];
    EXPECT_EQ(Items(Ed->DeviceType), Rows);
    EXPECT_EQ(Items(Ed->ZoneTime), QStringList({U("70 мс"), U("128 мс"), U("256 мс"), U("512 мс")}));
    // Nine rows of check periods. NearestChannelCheckRow in UnitFunctions maps seconds onto these
    // rows: 0 is row 0, 1800 is row 1, and 86400 is row 8.
    EXPECT_EQ(Items(Ed->RadioChanCheck),
              QStringList({U("(нет)"), U("30 минут"), U("1 час"), U("2 часа"), U("3 часа"), U("4 часа"),
                           U("8 часов"), U("12 часов"), U("1 сутки")}));
    // Ten visible items is more than the nine rows, so the whole list opens without a scroll bar.
    EXPECT_EQ(Ed->RadioChanCheck->maxVisibleItems(), 10);
    EXPECT_EQ(Items(Ed->Modem18Prot), QStringList({U("АИУС \"Ольха\""), U("КИСЦО \"Вереск\"")}));
    EXPECT_EQ(Items(Ed->RS232Prot), QStringList({U("КИСЦО \"Вереск\""), U("СРП \"Финсигнал\"")}));
    EXPECT_EQ(Ed->Modem18Ruta->text(), U("Использовать протокол \"Рута-Центр\""));
    EXPECT_EQ(Ed->CfgModem18->title(), U("Модем 18 кГц"));
    EXPECT_EQ(Ed->CfgRS485->title(), U("Интерфейс RS-485 (Лорин-RS4)"));
    EXPECT_EQ(Ed->CfgRs232->title(), U("Интерфейс RS-232 (Лорин-RS2)"));
    EXPECT_EQ(Ed->CfgRadio->title(), U("Радиоканал (ORA-PM)"));
    EXPECT_EQ(Ed->CfgPacket->title(), U("Пакетный режим"));
    // The newline is part of the expected text, so the label is drawn on two lines.
    EXPECT_EQ(Ed->DeviceNameLabel->text(), U("Название\nприбора"));

    // Each label with its focus control.
    const std::map<QString, QWidget *> Labelled{
        {U("Исполнение"), Ed->DeviceType},
        {U("Время реакции шлейфов"), Ed->ZoneTime},
        {U("Сетевой адрес ПЦН"), Ed->RS232PadAddr},
        {U("Мобильный номер ПЦН"), Ed->FalcomPCONumber},
        {U("Номер центра SMS"), Ed->FalcomSMSProvider},
        {U("PIN код карточки"), Ed->FalcomPin},
        {U("Количество подсетей"), Ed->NumRadioNet},
        {U("Адрес ПЦО 1"), Ed->RadioPCOAddr},
        {U("Адрес ПЦО 2"), Ed->RadioPCOAddr2},
        {U("Адрес ППК"), Ed->RadioPPKAddr},
        {U("Время контр.\nканала"), Ed->RadioChanCheck},
        {U("Ретрансляция телеграммы"), Ed->RadioATURec[0]},
        {U("Сетевой номер ППК"), Ed->PacketClientAddr},
        {U("Адрес ППК в БД"), Ed->PacketPPKAddr},
        {U("Сетевой номер прибора"), Ed->CfgRs[0]},
    };
    // For each pair, every label on the panel is scanned. The pair passes only if one label has
    // both the text and that buddy; a label with the right text but another buddy does not count.
    for (const auto &[Text, Buddy] : Labelled) {
        bool Found = false;
        for (QLabel *L : P->findChildren<QLabel *>())
            Found = Found || (L->text() == Text && L->buddy() == Buddy);
        EXPECT_TRUE(Found) << Text.toStdString();
    }
    // The eight RS-485 boxes are numbered 1 to 8 on their labels and in their object names (CfgRs1
    // to CfgRs8), while the CfgRs array is zero-based. All eight number labels point at the first
    // box.
    for (int K = 0; K < 8; ++K) {
        EXPECT_EQ(Ed->CfgRsLabel[size_t(K)]->text(), QString::number(K + 1));
        EXPECT_EQ(Ed->CfgRsLabel[size_t(K)]->buddy(), Ed->CfgRs[0]);
        EXPECT_EQ(Ed->CfgRs[size_t(K)]->objectName(), QStringLiteral("CfgRs%1").arg(K + 1));
    }
    // Each of the four arrows between the receive and transmit edits is the label of its transmit
    // edit.
    for (int K = 0; K < 4; ++K) {
        EXPECT_EQ(Ed->RadioATUArrow[size_t(K)]->text(), QStringLiteral("==>"));
        EXPECT_EQ(Ed->RadioATUArrow[size_t(K)]->buddy(), Ed->RadioATUTrm[size_t(K)]);
    }
    // The context menu of the tree must be the editor's own PopupMenu. It holds a single action
    // with F4 as its shortcut.
    QMenu *Menu = PopupMenuOf(Tree);
    ASSERT_EQ(Menu, Ed->PopupMenu);
    ASSERT_EQ(Menu->actions().size(), 1);
    EXPECT_EQ(Menu->actions()[0]->text(), U("Редактировать"));
    EXPECT_EQ(Menu->actions()[0]->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(Ed6Dev, UnitFunctions)
{
    // Zero is shown as an empty field rather than "0", which is why stored zero addresses appear
    // blank in the loading tests.
    EXPECT_EQ(WordToText(0), QString());
    EXPECT_EQ(WordToText(1), QStringLiteral("1"));
    EXPECT_EQ(WordToText(65535), QStringLiteral("65535"));

    // Each row gives the text, the upper limit, the fallback and the expected result of ParseWord.
    struct TParse {
        const char *Text;
        int32_t Max;
        int32_t Default;
        int32_t Result;
    } Parses[] = {
        {"", 256, 257, 0},       {"0", 256, 257, 0},      {"256", 256, 257, 256}, {"257", 256, 257, 257},
        {"07", 256, 0, 7},       {"-1", 256, 99, 99},     {"1a", 256, 99, 99},    {" 5", 256, 99, 99},
        {"65535", 65535, 1, 65535}, {"65536", 70000, 1, 1}, {"99999999999999999999", 1000, 3, 3},
        {"+12", 256, 0, 12},     {"-", 256, 5, 5},        {"1000", 1000, 0, 1000},
    };
    for (const TParse &C : Parses)
        EXPECT_EQ(ParseWord(QString::fromLatin1(C.Text), C.Max, C.Default), C.Result) << C.Text;

    // Each row gives a text and whether it passes the phone check and the PIN check.
    struct TText {
        const char *Text;
        bool Phone;
        bool Pin;
    } Texts[] = {
        {"", false, false},
        {"1234", true, true},
        {"+123456789012", true, false},
        {"12345678901234", true, false},
        {"123456789012345", false, false},
        {"12+3", true, false},
        {"12a4", false, false},
        {"123", true, false},
        {"12 4", false, false},
    };
    for (const TText &C : Texts) {
        EXPECT_EQ(PhoneNumberValid(QString::fromLatin1(C.Text)), C.Phone) << C.Text;
        EXPECT_EQ(PinCodeValid(QString::fromLatin1(C.Text)), C.Pin) << C.Text;
    }

    // Seconds and the check-period row they select. A value exactly halfway between two rows goes
    // to the lower row. 900 lies halfway between 0 and 1800 and gives row 0, while 901 gives row
    // 1. 2700 lies halfway between 1800 and 3600 and gives row 1. 12600 lies halfway between 3 h
    // (10800) and 4 h (14400) and gives row 4. Anything at or above a day gives row 8, up to
    // INT_MAX, and any negative value gives row 0.
    struct TNear {
        int32_t Seconds;
        int Row;
    } Nears[] = {{0, 0},    {900, 0},     {901, 1},    {2700, 1},    {5000, 2},   {86400, 8},
                 {1 << 30, 8}, {INT_MAX, 8}, {INT_MIN, 0}, {-5000, 0}, {10800, 4}, {12600, 4}};
    for (const TNear &C : Nears)
        EXPECT_EQ(NearestChannelCheckRow(C.Seconds), C.Row) << C.Seconds;
}

TEST_F(Ed6Dev, LoadingShowsTheFieldsOfTheVariant)
{
    // The device is filled with values for several interfaces at once, so that the loads below
    // show which fields each variant fills and which it leaves empty.
    TLorin6Device &D = Dev();
    D.SetName(U("Склад"));
    D.SetZoneReactionTime(2);
    D.SetAddress1(7);
    D.SetAddress2(300);
    D.SetChannelCheckTime(2700);
    // Retranslation slots are numbered from 1 on the device and from 0 in the RadioATURec and
    // RadioATUTrm arrays. The pair (0, 9) shows an empty receive field because zero shows as
    // empty.
    D.SetRetrans(1, MakeRetransPair(5, 6));
    D.SetRetrans(3, MakeRetransPair(0, 9));
    D.SetPadAddress(QStringLiteral("12345678901234"));
    D.SetPCONumber(QStringLiteral("+79001234567"));
    D.SetSMSCenter(QStringLiteral("+79009999999"));
    D.SetFalcomPIN(QStringLiteral("0000"));

    // Variant 5 is a radio row: Address1 goes to the station address and Address2 to the PPK
    // address.
    D.SetVariant(5);
    TfrmEditLorin6Device *Ed = ShowDev();
    EXPECT_EQ(Ed->DeviceName->text(), U("Склад"));
    EXPECT_EQ(Ed->DeviceType->currentIndex(), 5);
    EXPECT_EQ(Ed->ZoneTime->currentIndex(), 2);
    EXPECT_EQ(Ed->RadioPCOAddr->text(), QStringLiteral("7"));
    EXPECT_EQ(Ed->RadioPPKAddr->text(), QStringLiteral("300"));
    // 2700 seconds lies halfway between 30 minutes and 1 hour, so it rounds down to the 30-minute
    // row.
    EXPECT_EQ(Ed->RadioChanCheck->currentText(), U("30 минут"));
    EXPECT_EQ(Ed->RadioPCOAddrLabel->text(), U("Адрес ПЦО"));
    const char *Rec[] = {"5", "", "", ""};
    const char *Trm[] = {"6", "", "9", ""};
    for (int K = 0; K < 4; ++K) {
        EXPECT_EQ(Ed->RadioATURec[size_t(K)]->text(), QString::fromLatin1(Rec[K]));
        EXPECT_EQ(Ed->RadioATUTrm[size_t(K)]->text(), QString::fromLatin1(Trm[K]));
    }
    // Strings are shown for every variant.
    EXPECT_EQ(Ed->RS232PadAddr->text(), QStringLiteral("12345678901234"));
    EXPECT_EQ(Ed->FalcomPCONumber->text(), QStringLiteral("+79001234567"));
    EXPECT_EQ(Ed->FalcomSMSProvider->text(), QStringLiteral("+79009999999"));
    EXPECT_EQ(Ed->FalcomPin->text(), QStringLiteral("0000"));

    // 5000 seconds is closer to 3600 than to 7200, so the 1-hour row is shown. The repeated
    // ShowDev reloads the same editor.
    D.SetChannelCheckTime(5000);
    ShowDev();
    EXPECT_EQ(Ed->RadioChanCheck->currentText(), U("1 час"));
    D.SetChannelCheckTime(0);
    ShowDev();
    EXPECT_EQ(Ed->RadioChanCheck->currentText(), U("(нет)"));

    // Multiplexer: station 1 and 2; the label reads "Адрес ПЦО 1" again.
    D.SetVariant(10);
    D.SetSubnetCount(2);
    D.SetPCO2Address(4);
    D.SetAddress1(3);
    ShowDev();
    EXPECT_EQ(Ed->NumRadioNet->text(), QStringLiteral("2"));
    EXPECT_EQ(Ed->RadioPCOAddr->text(), QStringLiteral("3"));
    EXPECT_EQ(Ed->RadioPCOAddr2->text(), QStringLiteral("4"));
    EXPECT_EQ(Ed->RadioPPKAddr->text(), QString());
    EXPECT_EQ(Ed->RadioPCOAddrLabel->text(), U("Адрес ПЦО 1"));
    // Another variant leaves the label and the retranslation edits alone.
    D.SetVariant(0);
    ShowDev();
    EXPECT_EQ(Ed->RadioPCOAddrLabel->text(), U("Адрес ПЦО 1"));
    EXPECT_EQ(Ed->RadioATUTrm[2]->text(), QStringLiteral("9"));

    // Packet mode and GPRS.
    D.SetVariant(9);
    D.SetAddress1(12);
    D.SetAddress2(999);
    ShowDev();
    EXPECT_EQ(Ed->PacketClientAddr->text(), QStringLiteral("12"));
    EXPECT_EQ(Ed->PacketPPKAddr->text(), QStringLiteral("999"));
    EXPECT_EQ(Ed->RadioPCOAddr->text(), QString());
    // Variant 11 shows only the PPK address. The client field stays empty although Address1 still
    // holds 12.
    D.SetVariant(11);
    D.SetAddress2(77);
    ShowDev();
    EXPECT_EQ(Ed->PacketClientAddr->text(), QString());
    EXPECT_EQ(Ed->PacketPPKAddr->text(), QStringLiteral("77"));
}

// Each row gives a stored protocol and net number, and the modem row, Ruta box, RS-232 row and
// RS-485 boxes the load must show. On variant 2, protocol 3 gives row 1 with Ruta, 2 gives row 0
// with Ruta, and 0 gives row 0 without Ruta. Variant 8 with protocol 0 still shows modem row 1. On
// variants 3 and 4, net number 0x81 ticks boxes 1 and 8, one per set bit (bit 0 and bit 7). On
// variant 1 the net number is a single box number: 3 ticks box 3 only, and 0x81 (129) ticks none.
TEST_F(Ed6Dev, LoadingTheProtocolsAndTheRS485Boxes)
{
    struct TCase {
        uint16_t Variant;
        uint16_t Protocol;
        uint16_t NetNumber;
        int ModemRow;
        bool Ruta;
        int Rs232Row;
        std::set<int> Boxes; // 1..8
    } Cases[] = {
        {2, 3, 0, 1, true, 0, {}},
        {2, 0, 0, 0, false, 0, {}},
        {2, 2, 0, 0, true, 0, {}},
        {4, 1, 0x81, 1, false, 1, {1, 8}}, // no modem: row 1, the Рута box from the protocol all the same
        {5, 3, 0, 1, true, 0, {}},
        {3, 1, 0x81, 1, false, 0, {1, 8}},
        {1, 1, 3, 1, false, 0, {3}},
        {1, 1, 0x81, 1, false, 0, {}},
        {8, 0, 0, 1, false, 0, {}},
    };
    // One editor pointer across all cases; each ShowDev reloads it with the new device values.
    TfrmEditLorin6Device *Ed = nullptr;
    for (const TCase &C : Cases) {
        Dev().SetVariant(C.Variant);
        Dev().SetProtocol(C.Protocol);
        Dev().SetNetNumber(C.NetNumber);
        Ed = ShowDev();
        // The failure trace names the variant and protocol, because the table has several rows per
        // variant.
        const std::string Name = "variant " + std::to_string(C.Variant) + " protocol " + std::to_string(C.Protocol);
        EXPECT_EQ(Ed->Modem18Prot->currentIndex(), C.ModemRow) << Name;
        EXPECT_EQ(Ed->Modem18Ruta->isChecked(), C.Ruta) << Name;
        EXPECT_EQ(Ed->RS232Prot->currentIndex(), C.Rs232Row) << Name;
        // K runs from 1 to match the box numbers in Boxes, and indexes the zero-based array with K
        // - 1.
        for (int K = 1; K <= 8; ++K)
            EXPECT_EQ(Ed->CfgRs[size_t(K - 1)]->isChecked(), C.Boxes.count(K) == 1) << Name << " box " << K;
    }
}

// The sections that each variant row makes editable.
TEST_F(Ed6Dev, EnablingFollowsTheVariantRow)
{
    // The editor is put into edit mode once. Every row is then chosen in that same session, so
    // each case also checks that switching rows re-enables and re-disables the sections.
    TfrmEditLorin6Device *Ed = EditVariant(0);
    // Names for groups of controls that are enabled or disabled together. They are used only as
    // keys in Controls and in the Enabled sets.
    enum : int { Modem, Rs485, Rs232Prot, PadAddr, Gsm, Radio, Mux, Addr2, Client, PPK, GroupsEnd };
    // Each group lists representative widgets, including its group box and the first and last
    // members of the arrays, so that the whole section is covered.
    const std::map<int, std::vector<QWidget *>> Controls{
        {Modem, {Ed->Modem18Prot, Ed->Modem18Ruta, Ed->CfgModem18}},
        {Rs485, {Ed->CfgRS485, Ed->CfgRs[0], Ed->CfgRs[7]}},
        {Rs232Prot, {Ed->RS232Prot}},
        {PadAddr, {Ed->RS232PadAddr}},
        {Gsm, {Ed->FalcomPCONumber, Ed->FalcomSMSProvider, Ed->FalcomPin}},
        {Radio, {Ed->RadioPPKAddr, Ed->RadioChanCheck, Ed->RadioATURec[0], Ed->RadioATUTrm[3]}},
        {Mux, {Ed->NumRadioNet}},
        {Addr2, {Ed->RadioPCOAddr2}},
        {Client, {Ed->PacketClientAddr}},
        {PPK, {Ed->PacketPPKAddr}},
    };
    // Enabled lists the groups that must be live on that row; all other groups must be greyed.
    // StationAddr is kept apart because the station address is live on the radio rows 5 and 6 and
    // on the multiplexer row 10, while the other radio controls are off on row 10. NetLabel is the
    // RS-485 caption: rows 3, 4 and 6 read "Подключенные приборы", matching the rows whose net
    // number is loaded as a box mask.
    struct TCase {
        int Row;
        std::set<int> Enabled;
        bool StationAddr;
        const char *NetLabel;
    } Cases[] = {
        {0, {}, false, "Сетевой номер прибора"},
        {1, {Rs485}, false, "Сетевой номер прибора"},
        {2, {Modem}, false, "Сетевой номер прибора"},
        {3, {Modem, Rs485}, false, "Подключенные приборы"},
        {4, {Rs485, Rs232Prot}, false, "Подключенные приборы"},
        {5, {Radio}, true, "Сетевой номер прибора"},
        {6, {Rs485, Radio}, true, "Подключенные приборы"},
        {7, {}, false, "Сетевой номер прибора"},
        {8, {Gsm}, false, "Сетевой номер прибора"},
        {9, {Client, PPK}, false, "Сетевой номер прибора"},
        {10, {Mux}, true, "Сетевой номер прибора"},
        {11, {PPK}, false, "Сетевой номер прибора"},
    };
    // After each row change the full enabled table is checked, and then the label rule across the
    // whole panel.
    for (const TCase &C : Cases) {
        Choose(Ed->DeviceType, C.Row);
        for (const auto &[Kind, List] : Controls)
            for (QWidget *W : List)
                EXPECT_EQ(W->isEnabled(), C.Enabled.count(Kind) == 1)
                    << "row " << C.Row << ": " << W->objectName().toStdString();
        EXPECT_EQ(Ed->RadioPCOAddr->isEnabled(), C.StationAddr) << "row " << C.Row;
        EXPECT_EQ(Ed->RS485NetTypeLabel->text(), U(C.NetLabel)) << "row " << C.Row;
        ExpectLabelsFollow(Ed->EditPanel());
    }
    // Row 4: the pad address only with "СРП "Финсигнал"".
    Choose(Ed->DeviceType, 4);
    Choose(Ed->RS232Prot, 1);
    EXPECT_TRUE(Ed->RS232PadAddr->isEnabled());
    Choose(Ed->RS232Prot, 0);
    EXPECT_FALSE(Ed->RS232PadAddr->isEnabled());
    // Row 10: the second station address only with two subnets.
    Choose(Ed->DeviceType, 10);
    Type(Ed->NumRadioNet, QStringLiteral("2"));
    EXPECT_TRUE(Ed->RadioPCOAddr2->isEnabled());
    Type(Ed->RadioPCOAddr2, QStringLiteral("5"));
    // Dropping back to one subnet disables the second station address and empties the 5 that was
    // typed, so a hidden value cannot be stored.
    Type(Ed->NumRadioNet, QStringLiteral("1"));
    EXPECT_FALSE(Ed->RadioPCOAddr2->isEnabled());
    EXPECT_EQ(Ed->RadioPCOAddr2->text(), QString());
    ExpectLabelsFollow(Ed->EditPanel());
}

// A label greyed with its control inside an enabled group box is drawn grey,
// not in the group box's black.
TEST_F(Ed6Dev, DisabledLabelsInAnEnabledGroupBoxAreDrawnGrey)
{
    // The radio channel: its group box enabled, the subnet count not.
    TfrmEditLorin6Device *Ed = EditVariant(5);
    // The preconditions are asserted so that the colour and pixel checks below compare a live
    // label with a greyed label inside a live group box.
    QWidget *Panel = Ed->EditPanel();
    auto *Off = Panel->findChild<QLabel *>(QStringLiteral("NumRadioNetLabel"));
    auto *On = Panel->findChild<QLabel *>(QStringLiteral("RadioPPKAddrLabel"));
    ASSERT_NE(Off, nullptr);
    ASSERT_NE(On, nullptr);
    ASSERT_EQ(Off->text(), U("Количество подсетей"));
    ASSERT_TRUE(Ed->CfgRadio->isEnabled());
    ASSERT_FALSE(Off->isEnabled());
    ASSERT_TRUE(On->isEnabled());

    // The colours the labels resolve: the group box's black for the live
    // one, the grey of disabled text for the other.
    const QColor Black = Ed->CfgRadio->palette().color(QPalette::Active, QPalette::WindowText);
    EXPECT_EQ(Black, QColor(Qt::black));
    EXPECT_EQ(On->palette().color(QPalette::Active, QPalette::WindowText), Black);
    const QColor Grey = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // qGray runs from 0 for black to 255 for white. The disabled grey must be above 80 to be told
    // apart from the below-60 test for black text.
    ASSERT_GT(qGray(Grey.rgb()), 80);
    EXPECT_EQ(Off->palette().color(QPalette::Disabled, QPalette::WindowText), Grey);

    // As drawn: the darkest pixel of each label.
    QApplication::processEvents();
    const QImage Image = Panel->grab().toImage();
    // On a high-DPI screen the grabbed image has Ratio device pixels per logical pixel, so the
    // label's rectangle is scaled to image coordinates.
    const qreal Ratio = Image.devicePixelRatio();
    // Returns the darkest grey level inside a label's rectangle. It starts at 255 (white), so a
    // label with nothing drawn reports the background level.
    const auto Darkest = [&](const QLabel *L) {
        const QRect R(L->mapTo(Panel, QPoint(0, 0)) * Ratio, L->size() * Ratio);
        int Min = 255;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                Min = std::min(Min, qGray(Image.pixel(X, Y)));
        return Min;
    };
    // The live label must reach near black, and the greyed label must stay above 80. The last
    // check requires it to be darker than the window background, so its text must actually be
    // drawn rather than left blank.
    EXPECT_LT(Darkest(On), 60);
    EXPECT_GT(Darkest(Off), 80);
    EXPECT_LT(Darkest(Off), qGray(Panel->palette().color(QPalette::Window).rgb())); // its text is drawn
}

TEST_F(Ed6Dev, ChoosingARowEmptiesTheFieldsOfOtherInterfaces)
{
    Dev().SetAddress1(7);
    Dev().SetAddress2(8);
    // The radio row shows the stored Address1 of 7 before any row change.
    TfrmEditLorin6Device *Ed = EditVariant(5);
    EXPECT_EQ(Ed->RadioPCOAddr->text(), QStringLiteral("7"));
    // Switching to the packet row clears the radio fields even though the device still holds 7 and
    // 8. The values are not carried over into the new row's fields.
    Choose(Ed->DeviceType, 9);
    EXPECT_EQ(Ed->RadioPCOAddr->text(), QString());
    EXPECT_EQ(Ed->RadioPPKAddr->text(), QString());
    Type(Ed->PacketClientAddr, QStringLiteral("3"));
    Choose(Ed->DeviceType, 2); // the modem row empties the address fields
    EXPECT_EQ(Ed->PacketClientAddr->text(), QString());
    // The station label keeps "Адрес ПЦО" when row 10 is chosen in the editor.
    Choose(Ed->DeviceType, 10);
    EXPECT_EQ(Ed->RadioPCOAddrLabel->text(), U("Адрес ПЦО"));
}

// On row 1 the RS-485 boxes act as one choice, and the device stores the box number. On the master
// row 3 the device stores a bit mask instead.
TEST_F(Ed6Dev, RS485BoxesOnRowOneChooseOneNumber)
{
    TfrmEditLorin6Device *Ed = EditVariant(1);
    // Ticking box 3 after box 5 leaves only box 3 ticked. The stored net number is 3, the
    // one-based box number.
    Click(Ed->CfgRs[4]);
    Click(Ed->CfgRs[2]);
    for (int K = 0; K < 8; ++K)
        EXPECT_EQ(Ed->CfgRs[size_t(K)]->isChecked(), K == 2) << K;
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Dev().NetNumber(), 3);

    // Row 3: several boxes, stored as a mask.
    PressEdit();
    // Box 3 is still ticked from the row 1 edit. Ticking 1 and 8 and unticking 3 leaves bits 0 and
    // 7, which gives 0x01 | 0x80 = 0x81.
    Choose(Ed->DeviceType, 3);
    Click(Ed->CfgRs[0]);
    Click(Ed->CfgRs[7]);
    Click(Ed->CfgRs[2]); // unticks 3
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Dev().Variant(), 3);
    EXPECT_EQ(Dev().NetNumber(), 0x81);

    // From row 3 with two boxes ticked to row 1: all eight are unticked.
    PressEdit();
    // Going back to row 1 unticks all boxes, so mask 0x81 is not kept as the single number, and 0
    // is stored.
    Choose(Ed->DeviceType, 1);
    for (QCheckBox *B : Ed->CfgRs)
        EXPECT_FALSE(B->isChecked());
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Dev().NetNumber(), 0);
}

TEST_F(Ed6Dev, OKStoresTheFieldsOfEachVariant)
{
    // Each case names the scenario, the variant to open, the input to type through the fixture
    // (passed as T, since the lambdas capture nothing), and the check on the stored device.
    struct TCase {
        const char *Name;
        uint16_t Variant;
        std::function<void(Ed6Dev &, TfrmEditLorin6Device &)> Enter;
        std::function<void(const TLorin6Device &)> Check;
    };
    const std::vector<TCase> Cases{
        {"name, zone time, modem with Рута-Центр", 2,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Type(E.DeviceName, U("Объект 1"));
             T.Choose(E.ZoneTime, 3);
             T.Choose(E.Modem18Prot, 0);
             // Clicking toggles the box, so it is clicked only when the load left it unticked.
             // Either way the box ends up ticked.
             if (!E.Modem18Ruta->isChecked())
                 T.Click(E.Modem18Ruta);
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Name(), U("Объект 1"));
             EXPECT_EQ(D.ZoneReactionTime(), 3);
             // Modem row 0 with the Ruta box ticked is stored as protocol 2, the same value that
             // the load table shows as row 0 with Ruta.
             EXPECT_EQ(D.Protocol(), 2);
             EXPECT_TRUE(D.IsRuta());
         }},
        {"radio channel", 5,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             // 256 for the station and 512 for the PPK are accepted at the top of their ranges.
             // The input-check test refuses 300 for the station and 513 for the PPK.
             T.Type(E.RadioPCOAddr, QStringLiteral("256"));
             T.Type(E.RadioPPKAddr, QStringLiteral("512"));
             // Row 2 of the check period is stored as 3600 seconds.
             T.Choose(E.RadioChanCheck, 2);
             // An empty receive field with transmit 7 stores the pair (0, 7). Slot 2, left
             // untouched and loaded empty, stores 0. Receive 256 with transmit 0 stores (256, 0).
             T.Type(E.RadioATURec[0], QString());
             T.Type(E.RadioATUTrm[0], QStringLiteral("7"));
             T.Type(E.RadioATURec[3], QStringLiteral("256"));
             T.Type(E.RadioATUTrm[3], QStringLiteral("0"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Address1(), 256);
             EXPECT_EQ(D.Address2(), 512);
             EXPECT_EQ(D.ChannelCheckTime(), 3600);
             EXPECT_EQ(D.GetRetrans(1), MakeRetransPair(0, 7));
             EXPECT_EQ(D.GetRetrans(2), 0u);
             EXPECT_EQ(D.GetRetrans(4), MakeRetransPair(256, 0));
         }},
        {"multiplexer with one subnet", 10,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Type(E.NumRadioNet, QStringLiteral("1"));
             T.Type(E.RadioPCOAddr, QStringLiteral("9"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.SubnetCount(), 1);
             EXPECT_EQ(D.Address1(), 9);
             // With one subnet the second station address is stored as 0.
             EXPECT_EQ(D.PCO2Address(), 0);
         }},
        {"multiplexer, station texts differ as typed", 10,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Type(E.NumRadioNet, QStringLiteral("2"));
             T.Type(E.RadioPCOAddr, QStringLiteral("7"));
             // "7" and "07" are different texts, so the duplicate-station check passes. Both parse
             // to 7, so both stored addresses are 7.
             T.Type(E.RadioPCOAddr2, QStringLiteral("07"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.SubnetCount(), 2);
             EXPECT_EQ(D.Address1(), 7);
             EXPECT_EQ(D.PCO2Address(), 7);
         }},
        {"GSM numbers and PIN", 8,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             // A 13-character number with a leading plus is a valid phone number.
             T.Type(E.FalcomPCONumber, QStringLiteral("+123456789012"));
             T.Type(E.FalcomSMSProvider, QStringLiteral("79001234567"));
             T.Type(E.FalcomPin, QStringLiteral("1234"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.PCONumber(), QStringLiteral("+123456789012"));
             EXPECT_EQ(D.SMSCenter(), QStringLiteral("79001234567"));
             EXPECT_EQ(D.FalcomPIN(), QStringLiteral("1234"));
         }},
        {"RS-232 Вереск: the pad address is not tested", 4,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.RS232Prot, 1);
             // A 13-character pad address is refused on the second protocol row. Switching back to
             // row 0 skips that check, and the text is stored as typed.
             T.Type(E.RS232PadAddr, QStringLiteral("1234567890123"));
             T.Choose(E.RS232Prot, 0);
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Protocol(), 0);
             EXPECT_EQ(D.PadAddress(), QStringLiteral("1234567890123"));
         }},
        {"RS-232 Финсигнал with its pad address", 4,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.RS232Prot, 1);
             // 14 characters are accepted on the second protocol row.
             T.Type(E.RS232PadAddr, QStringLiteral("12345678901234"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Protocol(), 1);
             EXPECT_EQ(D.PadAddress(), QStringLiteral("12345678901234"));
         }},
        {"packet mode", 9,
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             // 31 is the largest client address accepted and 1000 the largest PPK address; 32 and
             // 1001 are refused in the input-check test.
             T.Type(E.PacketClientAddr, QStringLiteral("31"));
             T.Type(E.PacketPPKAddr, QStringLiteral("1000"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Address1(), 31);
             EXPECT_EQ(D.Address2(), 1000);
         }},
        {"GPRS", 11, [](Ed6Dev &T, TfrmEditLorin6Device &E) { T.Type(E.PacketPPKAddr, QStringLiteral("1")); },
         [](const TLorin6Device &D) { EXPECT_EQ(D.Address2(), 1); }},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TfrmEditLorin6Device *Ed = EditVariant(C.Variant);
        C.Enter(*this, *Ed);
        // On failure the message shows what was raised and what message boxes appeared, to tell an
        // exception apart from a refused input.
        ASSERT_TRUE(PressOK()) << Raised.toStdString() << " " << TakeBoxes().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Dev().Variant(), C.Variant);
        // Every case changes at least one stored value, so the device must be marked modified.
        EXPECT_TRUE(Dev().GetModified());
        C.Check(Dev());
        EXPECT_FALSE(Ed->Editing());
    }
}

// OK after no edits must leave the modified mark clear; the values stay as they were.
TEST_F(Ed6Dev, OKWithoutChangesMarksNothing)
{
    Dev().SetAddress1(4);
    Dev().SetAddress2(5);
    EditVariant(5);
    ASSERT_TRUE(PressOK());
    EXPECT_FALSE(Dev().GetModified());
    EXPECT_EQ(Dev().Address1(), 4);
}

// Every field the editor stores is loaded for every variant: OK without an
// edit leaves the device as it was and unmarked.
TEST_F(Ed6Dev, OKWithoutEditsLeavesEveryVariantUnchanged)
{
    for (uint16_t V = 0; V < 12; ++V) {
        SCOPED_TRACE(V);
        // The variant's flag word decides which net number round-trips through the RS-485 boxes.
        const uint32_t F = VariantFlags[V];
        // Values each variant accepts as they are; the retranslations differ
        // from variant to variant, so that no earlier load can supply them.
        TLorin6Device &D = Dev();
        D.SetName(U("Склад"));
        D.SetVariant(V);
        D.SetZoneReactionTime(2);
        D.SetProtocol(1);
        D.SetPadAddress(QStringLiteral("12345678901234"));
        // A master variant gets mask 0x81 (boxes 1 and 8), a plain RS-485 variant gets box number
        // 3, and any other gets 0. These are the values the loading table shows are shown
        // unchanged.
        D.SetNetNumber(uint16_t((F & vfRS485Master) ? 0x81 : (F & vfRS485) ? 3 : 0));
        D.SetAddress1(5);
        D.SetAddress2(300);
        D.SetSubnetCount(2);
        D.SetPCO2Address(7);
        D.SetChannelCheckTime(3600);
        for (int K = 1; K <= 4; ++K)
            D.SetRetrans(K, MakeRetransPair(uint16_t(10 * V + K), uint16_t(10 * V + K + 100)));
        D.SetPCONumber(QStringLiteral("+79001234567"));
        D.SetSMSCenter(QStringLiteral("79001234567"));
        D.SetFalcomPIN(QStringLiteral("1234"));
        D.SetModified(false);
        // A snapshot of every device field, compared after OK. Any field the editor stores without
        // having loaded it would show up as a difference.
        const QString Before = lorin6test::Dump(&D);

        TfrmEditLorin6Device *Ed = ShowDev();
        PressEdit();
        ASSERT_TRUE(Ed->Editing());
        ASSERT_TRUE(PressOK()) << Raised.toStdString() << " " << TakeBoxes().join(QLatin1Char('|')).toStdString();
        // The same dump after OK proves that every stored field was loaded first, for all twelve
        // variants.
        EXPECT_EQ(lorin6test::Dump(&D), Before);
        EXPECT_FALSE(D.GetModified());
    }
}

// What the user typed or chose before Отмена is gone at the next load, also
// in the fields that the device's own variant does not show.
TEST_F(Ed6Dev, NothingEnteredBeforeCancelSurvivesIntoTheNextEdit)
{
    // Prepare sets device values before the first load. Enter runs in the first edit, which is
    // then cancelled. Then runs in the next edit, and Check looks at the device after its OK.
    struct TCase {
        const char *Name;
        uint16_t Variant;
        std::function<void(TLorin6Device &)> Prepare;
        // Entered, then cancelled.
        std::function<void(Ed6Dev &, TfrmEditLorin6Device &)> Enter;
        // In the next edit, before OK.
        std::function<void(Ed6Dev &, TfrmEditLorin6Device &)> Then;
        std::function<void(const TLorin6Device &)> Check;
    };
    // Switches to the radio row; reused by the check-period case in its second edit.
    const auto Radio = [](Ed6Dev &T, TfrmEditLorin6Device &E) { T.Choose(E.DeviceType, 5); };
    const std::vector<TCase> Cases{
        {"retranslation, modem device", 2, [](TLorin6Device &) {},
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 5);
             T.Type(E.RadioATURec[0], QStringLiteral("07"));
             T.Type(E.RadioATUTrm[0], QStringLiteral("+9"));
         },
         [](Ed6Dev &, TfrmEditLorin6Device &E) {
             EXPECT_EQ(E.RadioATURec[0]->text(), QString());
             EXPECT_EQ(E.RadioATUTrm[0]->text(), QString());
         },
         [](const TLorin6Device &D) { EXPECT_EQ(D.GetRetrans(1), 0u); }},
        {"retranslation, stored pair of a GSM device", 8,
         [](TLorin6Device &D) {
             D.SetRetrans(2, MakeRetransPair(12, 34));
             D.SetPCONumber(QStringLiteral("1"));
             D.SetSMSCenter(QStringLiteral("2"));
             D.SetFalcomPIN(QStringLiteral("1111"));
         },
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 5);
             T.Type(E.RadioATURec[1], QStringLiteral("56"));
             T.Type(E.RadioATUTrm[1], QString());
         },
         [](Ed6Dev &, TfrmEditLorin6Device &E) {
             // The stored pair (12, 34) is loaded into slot 2 even on a GSM device, and replaces
             // the 56 typed before Отмена.
             EXPECT_EQ(E.RadioATURec[1]->text(), QStringLiteral("12"));
             EXPECT_EQ(E.RadioATUTrm[1]->text(), QStringLiteral("34"));
         },
         [](const TLorin6Device &D) { EXPECT_EQ(D.GetRetrans(2), MakeRetransPair(12, 34)); }},
        {"channel check period", 2, [](TLorin6Device &D) { D.SetChannelCheckTime(7200); },
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 5);
             T.Choose(E.RadioChanCheck, 8);
         },
         [Radio](Ed6Dev &T, TfrmEditLorin6Device &E) {
             Radio(T, E);
             // 7200 seconds is row 3, "2 часа"; the 1-day row chosen before Отмена is gone.
             EXPECT_EQ(E.RadioChanCheck->currentText(), U("2 часа"));
             T.Type(E.RadioPCOAddr, QStringLiteral("1"));
             T.Type(E.RadioPPKAddr, QStringLiteral("2"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Variant(), 5);
             EXPECT_EQ(D.ChannelCheckTime(), 7200);
         }},
        {"Рута-Центр on a radio device", 5,
         [](TLorin6Device &D) {
             D.SetProtocol(1);
             D.SetAddress1(1);
             D.SetAddress2(2);
         },
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 2);
             T.Click(E.Modem18Ruta);
             EXPECT_TRUE(E.Modem18Ruta->isChecked());
         },
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 2);
             // Protocol 1 loads as row 1 without Ruta, so the tick made before Отмена does not
             // return.
             EXPECT_FALSE(E.Modem18Ruta->isChecked());
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Variant(), 2);
             // The protocol stays 1 and Ruta off, as loaded, because the second edit changed
             // neither.
             EXPECT_EQ(D.Protocol(), 1);
             EXPECT_FALSE(D.IsRuta());
         }},
        {"radio addresses on a device without a radio", 0, [](TLorin6Device &) {},
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 5);
             T.Type(E.RadioPCOAddr, QStringLiteral("9"));
             T.Type(E.RadioPPKAddr, QStringLiteral("9"));
         },
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 5);
             // The device holds no radio addresses, and a zero shows as empty, so the 9s typed
             // before Отмена must not reappear.
             EXPECT_EQ(E.RadioPCOAddr->text(), QString());
             EXPECT_EQ(E.RadioPPKAddr->text(), QString());
             T.Type(E.RadioPCOAddr, QStringLiteral("1"));
             T.Type(E.RadioPPKAddr, QStringLiteral("2"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Address1(), 1);
             EXPECT_EQ(D.Address2(), 2);
         }},
        {"packet addresses on a device without packet mode", 1, [](TLorin6Device &) {},
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 9);
             T.Type(E.PacketClientAddr, QStringLiteral("9"));
             T.Type(E.PacketPPKAddr, QStringLiteral("9"));
         },
         [](Ed6Dev &T, TfrmEditLorin6Device &E) {
             T.Choose(E.DeviceType, 9);
             EXPECT_EQ(E.PacketClientAddr->text(), QString());
             EXPECT_EQ(E.PacketPPKAddr->text(), QString());
             T.Type(E.PacketClientAddr, QStringLiteral("3"));
             T.Type(E.PacketPPKAddr, QStringLiteral("4"));
         },
         [](const TLorin6Device &D) {
             EXPECT_EQ(D.Address1(), 3);
             EXPECT_EQ(D.Address2(), 4);
         }},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new configuration each time, so that one case leaves nothing in
        // the editor for the next.
        EditCache().Clear();
        Docked = nullptr;
        Device = TDevice::Create(TLorin6Device::StaticClass());
        C.Prepare(Dev());
        TfrmEditLorin6Device *Ed = EditVariant(C.Variant);
        C.Enter(*this, *Ed);
        PressCancel();
        // Cancel must leave the device unmarked even though the inputs changed.
        EXPECT_FALSE(Dev().GetModified());
        PressEdit();
        ASSERT_TRUE(Ed->Editing());
        C.Then(*this, *Ed);
        ASSERT_TRUE(PressOK()) << Raised.toStdString() << " " << TakeBoxes().join(QLatin1Char('|')).toStdString();
        C.Check(Dev());
    }
}

TEST_F(Ed6Dev, CancelStoresNothing)
{
    TfrmEditLorin6Device *Ed = EditVariant(2);
    Type(Ed->DeviceName, U("Другое"));
    Choose(Ed->DeviceType, 5);
    Type(Ed->RadioPCOAddr, QStringLiteral("9"));
    PressCancel();
    EXPECT_EQ(Dev().Variant(), 2);
    EXPECT_EQ(Dev().Name(), QString());
    EXPECT_FALSE(Dev().GetModified());
    // After Cancel the editor shows the stored values again: variant row 2 and an empty name.
    EXPECT_EQ(Ed->DeviceType->currentIndex(), 2);
    EXPECT_EQ(Ed->DeviceName->text(), QString());
    EXPECT_FALSE(Ed->Editing());
    // The host must also leave edit mode.
    EXPECT_FALSE(Host.InEdit);
}

TEST_F(Ed6Dev, EachInputCheckRefusesWithItsMessageAndFocus)
{
    struct TCase {
        uint16_t Variant;
        // Enter types the bad input and returns the field expected to take focus when OK is
        // refused.
        std::function<QWidget *(Ed6Dev &, TfrmEditLorin6Device &)> Enter; // returns the bad field
        const char *Message;
    };
    using E = TfrmEditLorin6Device;
    const std::vector<TCase> Cases{
        {8, [](Ed6Dev &T, E &Ed) { T.Type(Ed.FalcomPCONumber, QStringLiteral("12a")); return Ed.FalcomPCONumber; },
         "Неправильно введен мобильный номер ПЦН"},
        {8,
         [](Ed6Dev &T, E &Ed) {
             T.Type(Ed.FalcomPCONumber, QStringLiteral("123"));
             T.Type(Ed.FalcomSMSProvider, QString());
             return Ed.FalcomSMSProvider;
         },
         "Неправильно введен номер центра SMS"},
        {8,
         [](Ed6Dev &T, E &Ed) {
             T.Type(Ed.FalcomPCONumber, QStringLiteral("123"));
             T.Type(Ed.FalcomSMSProvider, QStringLiteral("456"));
             T.Type(Ed.FalcomPin, QStringLiteral("12a4"));
             return Ed.FalcomPin;
         },
         "Неправильно введен PIN код карточки"},
        {4,
         [](Ed6Dev &T, E &Ed) {
             T.Choose(Ed.RS232Prot, 1);
             T.Type(Ed.RS232PadAddr, QStringLiteral("1234567890123"));
             return Ed.RS232PadAddr;
         },
         "Неправильно введен адрес Радио-СРП"},
        {5, [](Ed6Dev &T, E &Ed) { T.Type(Ed.RadioPCOAddr, QStringLiteral("0")); return Ed.RadioPCOAddr; },
         "Неправильно введен адрес ПЦО"},
        {5, [](Ed6Dev &T, E &Ed) { T.Type(Ed.RadioPCOAddr, QString()); return Ed.RadioPCOAddr; },
         "Неправильно введен адрес ПЦО"},
        {5,
         [](Ed6Dev &T, E &Ed) {
             // Both bad: the first test in order wins.
             T.Type(Ed.RadioPCOAddr, QStringLiteral("300"));
             T.Type(Ed.RadioPPKAddr, QStringLiteral("0"));
             return Ed.RadioPCOAddr;
         },
         "Неправильно введен адрес ПЦО"},
        {6,
         [](Ed6Dev &T, E &Ed) {
             T.Type(Ed.RadioPCOAddr, QStringLiteral("1"));
             T.Type(Ed.RadioPPKAddr, QStringLiteral("513"));
             return Ed.RadioPPKAddr;
         },
         "Неправильно введен адрес ППК"},
        {5,
         [](Ed6Dev &T, E &Ed) {
             T.Type(Ed.RadioPCOAddr, QStringLiteral("1"));
             T.Type(Ed.RadioPPKAddr, QStringLiteral("1"));
             // Transmit 257 exceeds the 256 that ParseWord accepts here. Slot 2 is checked before
             // slot 3's "1a", so focus goes to RadioATUTrm[1].
             T.Type(Ed.RadioATUTrm[1], QStringLiteral("257"));
             T.Type(Ed.RadioATURec[2], QStringLiteral("1a"));
             return Ed.RadioATUTrm[1];
         },
         "Неправильно введен адрес ретранслятора"},
        {5,
         [](Ed6Dev &T, E &Ed) {
             T.Type(Ed.RadioPCOAddr, QStringLiteral("1"));
             T.Type(Ed.RadioPPKAddr, QStringLiteral("1"));
             T.Type(Ed.RadioATURec[3], QStringLiteral("x"));
             return Ed.RadioATURec[3];
         },
         "Неправильно введен адрес ретранслятора"},
        {9, [](Ed6Dev &T, E &Ed) { T.Type(Ed.PacketClientAddr, QStringLiteral("32")); return Ed.PacketClientAddr; },
         "Неправильно введен адрес Клиента"},
        {9,
         [](Ed6Dev &T, E &Ed) {
             T.Type(Ed.PacketClientAddr, QStringLiteral("1"));
             T.Type(Ed.PacketPPKAddr, QStringLiteral("1001"));
             return Ed.PacketPPKAddr;
         },
         "Неправильно введен адрес ППК"},
        {10, [](Ed6Dev &T, E &Ed) { T.Type(Ed.NumRadioNet, QStringLiteral("3")); return Ed.NumRadioNet; },
         "Неправильно введено количество подсетей"},
        {10,
         [](Ed6Dev &T, E &Ed) {
             // With one subnet, an empty first station is refused with the numbered label's
             // message.
             T.Type(Ed.NumRadioNet, QStringLiteral("1"));
             T.Type(Ed.RadioPCOAddr, QString());
             return Ed.RadioPCOAddr;
         },
         "Неправильно введен адрес ПЦО 1"},
        {10,
         [](Ed6Dev &T, E &Ed) {
             // Two subnets with the same text for both stations are refused at the second station.
             T.Type(Ed.NumRadioNet, QStringLiteral("2"));
             T.Type(Ed.RadioPCOAddr, QStringLiteral("7"));
             T.Type(Ed.RadioPCOAddr2, QStringLiteral("7"));
             return Ed.RadioPCOAddr2;
         },
         "Неправильно введен адрес ПЦО 2"},
        {10,
         [](Ed6Dev &T, E &Ed) {
             // Two subnets with the second station left empty are refused at that field.
             T.Type(Ed.NumRadioNet, QStringLiteral("2"));
             T.Type(Ed.RadioPCOAddr, QStringLiteral("7"));
             return Ed.RadioPCOAddr2;
         },
         "Неправильно введен адрес ПЦО 2"},
        {11, [](Ed6Dev &T, E &Ed) { T.Type(Ed.PacketPPKAddr, QStringLiteral("0")); return Ed.PacketPPKAddr; },
         "Неправильно введен адрес ППК"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Message);
        TfrmEditLorin6Device *Ed = EditVariant(C.Variant);
        // A change before the bad field: it must not be stored either.
        Type(Ed->DeviceName, U("Новое имя"));
        QWidget *Bad = C.Enter(*this, *Ed);
        // OK returns false, and Raised is empty. Exactly one message box must have appeared, with
        // the case's text.
        EXPECT_FALSE(PressOK());
        EXPECT_EQ(Raised, QString()); // the silent abort
        EXPECT_EQ(TakeBoxes(), QStringList{U(C.Message)});
        EXPECT_EQ(Focus(), Bad) << (Focus() ? Focus()->objectName().toStdString() : "none");
        EXPECT_TRUE(Ed->Editing());
        // The editor and its host stay in edit mode, so the user can correct the field. Dev()
        // keeps its empty name and stays unmarked.
        EXPECT_TRUE(Host.InEdit);
        EXPECT_EQ(Ed->DeviceName->text(), U("Новое имя")); // the input stays
        EXPECT_EQ(Dev().Name(), QString());
        EXPECT_FALSE(Dev().GetModified());
        // Leaves edit mode so that the next case's EditVariant starts from a fresh load.
        PressCancel();
    }
}

TEST_F(Ed6Dev, ALongNumberLoadedFromTheDeviceStaysWholeAndIsRefused)
{
    // A 15-character number on the device is loaded whole even though typing in that field stops
    // at 13 characters.
    Dev().SetPCONumber(QStringLiteral("123456789012345"));
    TfrmEditLorin6Device *Ed = EditVariant(8);
    EXPECT_EQ(Ed->FalcomPCONumber->text(), QStringLiteral("123456789012345"));
    Type(Ed->FalcomSMSProvider, QStringLiteral("1"));
    Type(Ed->FalcomPin, QStringLiteral("1111"));
    // 15 characters fails the phone check (which allows at most 14), so OK is refused with focus
    // on that field.
    EXPECT_FALSE(PressOK());
    EXPECT_EQ(TakeBoxes(), QStringList{U("Неправильно введен мобильный номер ПЦН")});
    EXPECT_EQ(Focus(), Ed->FalcomPCONumber);
    // Typing stops at 13 characters; a longer text may still be shortened.
    QTest::keyClick(Ed->FalcomPCONumber, Qt::Key_End);
    QTest::keyClick(Ed->FalcomPCONumber, Qt::Key_5);
    EXPECT_EQ(Ed->FalcomPCONumber->text().size(), 15);
    QTest::keyClick(Ed->FalcomPCONumber, Qt::Key_Backspace);
    QTest::keyClick(Ed->FalcomPCONumber, Qt::Key_Backspace);
    EXPECT_EQ(Ed->FalcomPCONumber->text(), QStringLiteral("1234567890123"));
    QTest::keyClick(Ed->FalcomPCONumber, Qt::Key_4);
    EXPECT_EQ(Ed->FalcomPCONumber->text(), QStringLiteral("1234567890123"));
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Dev().PCONumber(), QStringLiteral("1234567890123"));

    // The maximum characters each field takes while typing. The PCO number allows 13, one fewer
    // than the phone check accepts.
    struct TLimit {
        QLineEdit *Edit;
        int Max;
    } Limits[] = {{Ed->RS232PadAddr, 14}, {Ed->FalcomPCONumber, 13}, {Ed->FalcomSMSProvider, 13}, {Ed->FalcomPin, 4}};
    // Row 4 with the second protocol row enables the pad address. The GSM fields are off there, so
    // the loop switches to row 8 when it reaches the first disabled field.
    PressEdit();
    Choose(Ed->DeviceType, 4);
    Choose(Ed->RS232Prot, 1);
    for (const TLimit &L : Limits) {
        if (!L.Edit->isEnabled())
            Choose(Ed->DeviceType, 8);
        // Twenty characters are typed; the text must be cut to each field's maximum.
        Type(L.Edit, QString(20, QLatin1Char('1')));
        EXPECT_EQ(L.Edit->text().size(), L.Max) << L.Edit->objectName().toStdString();
    }
    // Cancel discards the typed test strings.
    PressCancel();
}

// The PIN is tested and stored on the GSM row only. A PIN typed there and
// left when another row is chosen is not stored: the device keeps its PIN and
// the field shows it again after OK.
TEST_F(Ed6Dev, APinIsStoredOnlyFromTheGsmRow)
{
    // Each case types a PIN on the GSM row and then leaves for another row: "12" and "12a" would
    // fail the PIN check, "5678" and the empty text are the controls. Row 5 needs radio addresses
    // filled in.
    struct TCase {
        const char *Pin;
        int Row;
    } Cases[] = {{"12", 2}, {"12a", 5}, {"5678", 2}, {"", 0}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Pin);
        Dev().SetFalcomPIN(QStringLiteral("1234"));
        Dev().SetName(U("Старое"));
        Dev().SetPCONumber(QStringLiteral("1"));
        Dev().SetSMSCenter(QStringLiteral("2"));
        TfrmEditLorin6Device *Ed = EditVariant(8);
        Type(Ed->FalcomPin, QString::fromLatin1(C.Pin));
        Type(Ed->DeviceName, U("Новое"));
        Choose(Ed->DeviceType, C.Row);
        // On every non-GSM row the PIN field is greyed, and its text is neither checked nor
        // stored.
        EXPECT_FALSE(Ed->FalcomPin->isEnabled());
        // The radio row refuses empty station and PPK addresses, so valid ones are typed to let OK
        // through.
        if (C.Row == 5) {
            Type(Ed->RadioPCOAddr, QStringLiteral("1"));
            Type(Ed->RadioPPKAddr, QStringLiteral("2"));
        }
        ASSERT_TRUE(PressOK()) << Raised.toStdString();
        EXPECT_EQ(Raised, QString());
        EXPECT_TRUE(TakeBoxes().isEmpty());
        EXPECT_FALSE(Ed->Editing());
        EXPECT_EQ(Dev().Variant(), C.Row);
        EXPECT_EQ(Dev().Name(), U("Новое"));
        EXPECT_EQ(Dev().FalcomPIN(), QStringLiteral("1234"));
        // After OK the field is reloaded from the device and shows the kept 1234, not the typed
        // text.
        EXPECT_EQ(Ed->FalcomPin->text(), QStringLiteral("1234"));
    }

    // On the GSM row as before: a bad PIN is refused with the editor's
    // message, a good one stored, also when the row was chosen in the edit.
    Dev().SetFalcomPIN(QStringLiteral("1234"));
    // Opens on the radio variant and switches to the GSM row during the edit. The PIN check must
    // apply as it does for a device loaded as variant 8.
    TfrmEditLorin6Device *Ed = EditVariant(5);
    Choose(Ed->DeviceType, 8);
    Type(Ed->FalcomPin, QStringLiteral("12"));
    EXPECT_FALSE(PressOK());
    EXPECT_EQ(Raised, QString());
    EXPECT_EQ(TakeBoxes(), QStringList{U("Неправильно введен PIN код карточки")});
    EXPECT_EQ(Focus(), Ed->FalcomPin);
    EXPECT_FALSE(Dev().GetModified());
    // The same edit continues after the refusal; a valid PIN now lets OK through, and the new
    // variant and PIN are stored.
    Type(Ed->FalcomPin, QStringLiteral("5678"));
    ASSERT_TRUE(PressOK()) << Raised.toStdString();
    EXPECT_EQ(Dev().Variant(), 8);
    EXPECT_EQ(Dev().FalcomPIN(), QStringLiteral("5678"));
}

TEST_F(Ed6Dev, TheModemRowsWithoutModemSectionKeepTheLoadedProtocol)
{
    struct TCase {
        uint16_t Variant;
        uint16_t Protocol;
    } Cases[] = {{7, 3}, {7, 0}, {9, 2}, {9, 1}};
    for (const TCase &C : Cases) {
        Dev().SetProtocol(C.Protocol);
        TfrmEditLorin6Device *Ed = EditVariant(C.Variant);
        EXPECT_FALSE(Ed->Modem18Prot->isEnabled());
        EXPECT_FALSE(Ed->Modem18Ruta->isEnabled());
        // The packet row refuses empty addresses, so valid ones are typed before OK.
        if (C.Variant == 9) {
            Type(Ed->PacketClientAddr, QStringLiteral("1"));
            Type(Ed->PacketPPKAddr, QStringLiteral("1"));
        }
        ASSERT_TRUE(PressOK());
        EXPECT_EQ(Dev().Protocol(), C.Protocol) << C.Variant;
    }
}

TEST_F(Ed6Dev, ARadioRowChosenForAnotherVariantShowsAndKeepsTheStoredCheckPeriod)
{
    // 7200 seconds is stored while the device is a modem variant, which has no radio section.
    Dev().SetChannelCheckTime(7200);
    TfrmEditLorin6Device *Ed = EditVariant(2);
    Choose(Ed->DeviceType, 5);
    // The stored period is loaded even for variant 2, so choosing the radio row shows it without
    // retyping.
    EXPECT_EQ(Ed->RadioChanCheck->currentText(), U("2 часа"));
    Type(Ed->RadioPCOAddr, QStringLiteral("1"));
    Type(Ed->RadioPPKAddr, QStringLiteral("2"));
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Dev().Variant(), 5);
    EXPECT_EQ(Dev().ChannelCheckTime(), 7200);
    EXPECT_EQ(Ed->RadioChanCheck->currentText(), U("2 часа"));
}

TEST_F(Ed6Dev, ValuesWithoutARowAreStoredBackUnchanged)
{
    // Values a base file may hold that no row of their list shows.
    Dev().SetZoneReactionTime(7);
    Dev().SetProtocol(3);
    TfrmEditLorin6Device *Ed = EditVariant(4);
    // Zone time 7 and RS-232 protocol 3 match no row, so both combo boxes show no selection (index
    // -1).
    EXPECT_EQ(Ed->ZoneTime->currentIndex(), -1);
    EXPECT_EQ(Ed->RS232Prot->currentIndex(), -1);
    // A 14-character pad address is typed so that the pad check cannot refuse OK.
    Type(Ed->RS232PadAddr, QStringLiteral("12345678901234"));
    ASSERT_TRUE(PressOK());
    // With no row chosen, the loaded out-of-list values are stored back as they were.
    EXPECT_EQ(Dev().ZoneReactionTime(), 7);
    EXPECT_EQ(Dev().Protocol(), 3);
    // A row chosen by the user counts.
    PressEdit();
    // Once the user picks rows, their values replace the out-of-list ones: zone row 1 stores 1,
    // and RS-232 row 0 stores protocol 0.
    Choose(Ed->ZoneTime, 1);
    Choose(Ed->RS232Prot, 0);
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Dev().ZoneReactionTime(), 1);
    EXPECT_EQ(Dev().Protocol(), 0);
}
