/*
 * Edits a Lorin6 device cell: its name, variant and zone reaction time, and the settings of its 18
 * kHz modem, RS-485, RS-232/GSM, radio channel and packet-mode sections. FormCreate builds the top
 * grid, then adds a row of two columns, which BuildInterfaces and BuildRadio look up by layout
 * index, so that order is required. The DeviceType row selects a flag word from VariantFlags.
 * UpdateControls uses it to enable sections and to clear the fields of sections the variant lacks.
 * LoadFromCell fills every field from the device, and SaveToCell runs TestFields and then
 * WriteFields. WriteFields converts the text with ParseWord and keeps stored values where the text
 * is rejected.
 */
#include "configurator/editors/elorin6dev.h"
#include "common/utext.h"
#include "configurator/editors/elorin6reg.h"
#include "widgets/msgbox.h"
#include "model/lorin6.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstdlib>

using namespace Lorin6Edit;

LORIN_DEFINE_EDITOR_CLASS(TfrmEditLorin6Device, TfrmClassEditTemplate, &TfrmEditLorin6Device::CanEdit)

namespace {
// Only ASCII 0 to 9 are accepted. QChar::isDigit would also accept digits of other scripts.
bool IsDecimalDigit(QChar C) { return C.unicode() >= '0' && C.unicode() <= '9'; }

// Feature flags of a row of DeviceType; none without a selection.
uint32_t FlagsOfRow(int Row)
{
    // Row -1 (no selection), or a row past the table, gives 0, so UpdateControls disables every
    // flag-driven section.
    return Row >= 0 && Row < VariantFlags.Count() ? VariantFlags[Row] : 0;
}

// The variants tested by number rather than by flag.
constexpr int kGsmRow = 8;
// Row 4 is the variant whose RS-232 PAD address TestFields requires to be exactly 14 digits.
constexpr int kPadRow = 4;

QLineEdit *NewEdit(QWidget *Parent, const char *Name, int MaxLength = 0)
{
    auto *E = new QLineEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    // A MaxLength of 0 sets no typing limit.
    if (MaxLength > 0)
        SetTypingLimit(E, MaxLength);
    return E;
}

QGroupBox *NewGroup(QWidget *Parent, const QString &Title, const char *Name)
{
    auto *G = new QGroupBox(Title, Parent);
    G->setObjectName(QString::fromLatin1(Name));
    return G;
}

// The rows of a section, one label and its field each.
QVBoxLayout *NewRows(QGroupBox *Box)
{
    auto *L = new QVBoxLayout(Box);
    Compact(L);
    return L;
}

// A row: the label on the left, the field at the right edge, so that the
// fields of a section line up.
void AddRow(QBoxLayout *Rows, QLabel *Label, QWidget *Field)
{
    auto *Row = new QHBoxLayout;
    Row->setSpacing(6);
    Row->addWidget(Label);
    // The stretch pushes the field to the right edge, so fields of different label widths share
    // one column.
    Row->addStretch(1);
    Row->addWidget(Field);
    Rows->addLayout(Row);
}

// Room for N digits in an edit.
int DigitsWidth(const QWidget *W, int N)
{
    // The width is N zeros measured in the edit's own font, plus 12 pixels for the frame and
    // margins.
    return W->fontMetrics().horizontalAdvance(QString(N, QLatin1Char('0'))) + 12;
}
} // namespace

// A zero is shown as an empty field, and ParseWord turns empty text back into 0, so a stored zero
// survives a load and save.
QString WordToText(uint16_t Value)
{
    return Value == 0 ? QString() : QString::number(Value);
}

// Empty text gives 0, not Default. For example, with Max 256: "+42" gives 42, "-0" gives 0, "-5"
// gives Default, "300" gives Default, "+" alone gives Default, and "70000" gives Default at its
// fifth digit.
int32_t ParseWord(const QString &Text, int32_t Max, int32_t Default)
{
    if (Text.isEmpty())
        return 0;
    // A whole decimal number with an optional sign; anything else, a
    // negative number, or one above 65535 or Max gives Default.
    int Pos = 0;
    bool Negative = false;
    if (Text[0] == QLatin1Char('+') || Text[0] == QLatin1Char('-')) {
        Negative = Text[0] == QLatin1Char('-');
        Pos = 1;
    }
    if (Pos >= Text.size())
        return Default;
    int64_t N = 0;
    for (; Pos < Text.size(); ++Pos) {
        if (!IsDecimalDigit(Text[Pos]))
            return Default;
        N = N * 10 + (Text[Pos].unicode() - '0');
        // Stopping here keeps N small, so a long string of digits cannot overflow the 64-bit sum.
        if (N > 65535)
            return Default;
    }
    // Only a negative zero is accepted, as 0.
    if (Negative && N != 0)
        return Default;
    return N <= Max ? int32_t(N) : Default;
}

bool PhoneNumberValid(const QString &Text)
{
    // The number must be 1 to 14 characters long, each a digit or '+'. A '+' is accepted in any
    // position, so "12+3" passes.
    if (Text.isEmpty() || Text.size() > 14)
        return false;
    for (QChar C : Text)
        if (C != QLatin1Char('+') && !IsDecimalDigit(C))
            return false;
    return true;
}

bool PinCodeValid(const QString &Text)
{
    // The PIN must be exactly four ASCII digits; a sign or a space fails.
    if (Text.size() != 4)
        return false;
    for (QChar C : Text)
        if (!IsDecimalDigit(C))
            return false;
    return true;
}

// Returns the table row whose seconds are closest to the value. Because the comparison is strict,
// a tie keeps the lower row. The table must not be empty, since row 0 is always read.
int NearestChannelCheckRow(int32_t Seconds)
{
    int Best = 0;
    int64_t BestDist = std::llabs(int64_t(ChannelCheckTable[0].Seconds) - Seconds);
    for (int Row = 1; Row < ChannelCheckTable.Count(); ++Row) {
        const int64_t Dist = std::llabs(int64_t(ChannelCheckTable[Row].Seconds) - Seconds);
        if (Dist < BestDist) {
            BestDist = Dist;
            Best = Row;
        }
    }
    return Best;
}

// ---------------------------------------------------------------------------

TfrmEditLorin6Device::TfrmEditLorin6Device(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    FormCreate();
}

TfrmEditLorin6Device::~TfrmEditLorin6Device()
{
    DeviceType->clear();
    ZoneTime->clear();
}

void TfrmEditLorin6Device::BuildMain(QWidget *Panel)
{
    // The top grid becomes item 0 of the panel's layout. The column row that FormCreate adds next
    // becomes item 1.
    auto *Top = new QGridLayout;
    Top->setSpacing(3);
    DeviceName = NewEdit(Panel, "DeviceName");
    DeviceNameLabel = NewLabel(Panel, U("Название\nприбора"), DeviceName, "DeviceNameLabel");
    DeviceType = NewList(Panel, "DeviceType");
    ZoneTime = NewList(Panel, "ZoneTime");
    Top->addWidget(DeviceNameLabel, 0, 0);
    Top->addWidget(DeviceName, 0, 1);
    Top->addWidget(NewLabel(Panel, U("Исполнение"), DeviceType, "DeviceTypeLabel"), 1, 0);
    Top->addWidget(DeviceType, 1, 1, Qt::AlignLeft);
    Top->addWidget(NewLabel(Panel, U("Время реакции шлейфов"), ZoneTime, "ZoneTimeLabel"), 2, 0);
    Top->addWidget(ZoneTime, 2, 1, Qt::AlignLeft);
    Top->setColumnStretch(1, 1);
    // The cast relies on the panel's layout being the QVBoxLayout set in FormCreate before this
    // call.
    static_cast<QBoxLayout *>(Panel->layout())->addLayout(Top);
}

void TfrmEditLorin6Device::BuildInterfaces(QWidget *Panel)
{
    // Item 1 of the panel layout is the column row, and its item 0 is the left column. Both must
    // exist before this call, or itemAt returns null.
    auto *Left = static_cast<QBoxLayout *>(Panel->layout()->itemAt(1)->layout()->itemAt(0)->layout());

    CfgModem18 = NewGroup(Panel, U("Модем 18 кГц"), "CfgModem18");
    auto *ModemRows = NewRows(CfgModem18);
    Modem18Prot = NewList(CfgModem18, "Modem18Prot");
    Modem18Ruta = new QCheckBox(U("Использовать протокол \"Рута-Центр\""), CfgModem18);
    Modem18Ruta->setObjectName(QStringLiteral("Modem18Ruta"));
    AddRow(ModemRows, NewLabel(CfgModem18, U("Протокол обмена"), Modem18Prot, "Modem18ProtLabel"), Modem18Prot);
    ModemRows->addWidget(Modem18Ruta);
    Left->addWidget(CfgModem18);

    CfgRS485 = NewGroup(Panel, U("Интерфейс RS-485 (Лорин-RS4)"), "CfgRS485");
    auto *RsGrid = new QGridLayout(CfgRS485);
    Compact(RsGrid);
    // Eight boxes stand for network numbers 1 to 8, or for bits 0 to 7 of the connected-devices
    // mask.
    for (int K = 0; K < 8; ++K) {
        CfgRs[size_t(K)] = new QCheckBox(CfgRS485);
        CfgRs[size_t(K)]->setObjectName(QStringLiteral("CfgRs%1").arg(K + 1));
    }
    RS485NetTypeLabel = NewLabel(CfgRS485, U("Сетевой номер прибора"), CfgRs[0], "RS485NetTypeLabel");
    RsGrid->addWidget(RS485NetTypeLabel, 0, 0, 1, 8);
    for (int K = 0; K < 8; ++K) {
        // The digit labels follow the first box, as the heading does.
        CfgRsLabel[size_t(K)] = NewLabel(CfgRS485, QString::number(K + 1), CfgRs[0]);
        CfgRsLabel[size_t(K)]->setObjectName(QStringLiteral("CfgRsLabel%1").arg(K + 1));
        RsGrid->addWidget(CfgRsLabel[size_t(K)], 1, K, Qt::AlignHCenter);
        RsGrid->addWidget(CfgRs[size_t(K)], 2, K, Qt::AlignHCenter);
        const int Index = K;
        // Index is copied into the lambda, so each box passes its own position to CfgRs1Click.
        connect(CfgRs[size_t(K)], &QCheckBox::toggled, this,
                [this, Index] { Guarded([this, Index] { CfgRs1Click(Index); }); });
    }
    Left->addWidget(CfgRS485);

    CfgRs232 = NewGroup(Panel, U("Интерфейс RS-232 (Лорин-RS2)"), "CfgRs232");
    auto *Rs232Rows = NewRows(CfgRs232);
    RS232Prot = NewList(CfgRs232, "RS232Prot");
    // The PAD field accepts up to 14 characters, the length TestFields requires. The two phone
    // fields accept 13, and the PIN field accepts 4.
    RS232PadAddr = NewEdit(CfgRs232, "RS232PadAddr", 14);
    FalcomPCONumber = NewEdit(CfgRs232, "FalcomPCONumber", 13);
    FalcomSMSProvider = NewEdit(CfgRs232, "FalcomSMSProvider", 13);
    FalcomPin = NewEdit(CfgRs232, "FalcomPin", 4);
    for (QLineEdit *E : {RS232PadAddr, FalcomPCONumber, FalcomSMSProvider})
        E->setFixedWidth(DigitsWidth(E, 15));
    FalcomPin->setFixedWidth(DigitsWidth(FalcomPin, 6));
    AddRow(Rs232Rows, NewLabel(CfgRs232, U("Протокол обмена"), RS232Prot, "RS232ProtLabel"), RS232Prot);
    AddRow(Rs232Rows, NewLabel(CfgRs232, U("Сетевой адрес ПЦН"), RS232PadAddr, "RS232PadAddrLabel"), RS232PadAddr);
    AddRow(Rs232Rows, NewLabel(CfgRs232, U("Мобильный номер ПЦН"), FalcomPCONumber, "FalcomPCONumberLabel"),
           FalcomPCONumber);
    AddRow(Rs232Rows, NewLabel(CfgRs232, U("Номер центра SMS"), FalcomSMSProvider, "FalcomSMSProviderLabel"),
           FalcomSMSProvider);
    AddRow(Rs232Rows, NewLabel(CfgRs232, U("PIN код карточки"), FalcomPin, "FalcomPinLabel"), FalcomPin);
    Left->addWidget(CfgRs232);
    Left->addStretch(1);
}

void TfrmEditLorin6Device::BuildRadio(QWidget *Panel)
{
    // Item 1 of the column row is the right column, which was added without stretch.
    auto *Right = static_cast<QBoxLayout *>(Panel->layout()->itemAt(1)->layout()->itemAt(1)->layout());

    CfgRadio = NewGroup(Panel, U("Радиоканал (ORA-PM)"), "CfgRadio");
    auto *Rows = NewRows(CfgRadio);
    NumRadioNet = NewEdit(CfgRadio, "NumRadioNet");
    RadioPCOAddr = NewEdit(CfgRadio, "RadioPCOAddr");
    RadioPCOAddr2 = NewEdit(CfgRadio, "RadioPCOAddr2");
    RadioPPKAddr = NewEdit(CfgRadio, "RadioPPKAddr");
    for (QLineEdit *E : {NumRadioNet, RadioPCOAddr, RadioPCOAddr2, RadioPPKAddr})
        E->setFixedWidth(DigitsWidth(E, 6));
    RadioChanCheck = NewList(CfgRadio, "RadioChanCheck", 10);
    RadioPCOAddrLabel = NewLabel(CfgRadio, U("Адрес ПЦО 1"), RadioPCOAddr, "RadioPCOAddrLabel");
    AddRow(Rows, NewLabel(CfgRadio, U("Количество подсетей"), NumRadioNet, "NumRadioNetLabel"), NumRadioNet);
    AddRow(Rows, RadioPCOAddrLabel, RadioPCOAddr);
    AddRow(Rows, NewLabel(CfgRadio, U("Адрес ПЦО 2"), RadioPCOAddr2, "RadioPCOAddr2Label"), RadioPCOAddr2);
    AddRow(Rows, NewLabel(CfgRadio, U("Адрес ППК"), RadioPPKAddr, "RadioPPKAddrLabel"), RadioPPKAddr);
    AddRow(Rows, NewLabel(CfgRadio, U("Время контр.\nканала"), RadioChanCheck, "RadioChanCheckLabel"),
           RadioChanCheck);
    // There are four retransmission pairs, each a received address and the address it is sent on
    // to.
    for (int K = 0; K < 4; ++K) {
        RadioATURec[size_t(K)] = NewEdit(CfgRadio, qPrintable(QStringLiteral("RadioATURec%1").arg(K + 1)));
        RadioATUTrm[size_t(K)] = NewEdit(CfgRadio, qPrintable(QStringLiteral("RadioATUTrm%1").arg(K + 1)));
        RadioATURec[size_t(K)]->setFixedWidth(DigitsWidth(RadioATURec[size_t(K)], 6));
        RadioATUTrm[size_t(K)]->setFixedWidth(DigitsWidth(RadioATUTrm[size_t(K)], 6));
    }
    Rows->addWidget(NewLabel(CfgRadio, U("Ретрансляция телеграммы"), RadioATURec[0], "RadioATULabel"));
    for (int K = 0; K < 4; ++K) {
        auto *Row = new QHBoxLayout;
        Row->setSpacing(6);
        Row->addStretch(1);
        Row->addWidget(NewLabel(CfgRadio, QStringLiteral("%1.").arg(K + 1), RadioATURec[size_t(K)]));
        Row->addWidget(RadioATURec[size_t(K)]);
        // The arrow label's buddy is the transmit field of the same pair.
        RadioATUArrow[size_t(K)] = NewLabel(CfgRadio, QStringLiteral("==>"), RadioATUTrm[size_t(K)]);
        RadioATUArrow[size_t(K)]->setObjectName(QStringLiteral("RadioATUArrow%1").arg(K + 1));
        Row->addWidget(RadioATUArrow[size_t(K)]);
        Row->addWidget(RadioATUTrm[size_t(K)]);
        Rows->addLayout(Row);
    }
    Right->addWidget(CfgRadio);

    CfgPacket = NewGroup(Panel, U("Пакетный режим"), "CfgPacket");
    auto *PacketRows = NewRows(CfgPacket);
    PacketClientAddr = NewEdit(CfgPacket, "PacketClientAddr");
    PacketPPKAddr = NewEdit(CfgPacket, "PacketPPKAddr");
    for (QLineEdit *E : {PacketClientAddr, PacketPPKAddr})
        E->setFixedWidth(DigitsWidth(E, 6));
    AddRow(PacketRows, NewLabel(CfgPacket, U("Сетевой номер ППК"), PacketClientAddr, "PacketClientAddrLabel"),
           PacketClientAddr);
    AddRow(PacketRows, NewLabel(CfgPacket, U("Адрес ППК в БД"), PacketPPKAddr, "PacketPPKAddrLabel"),
           PacketPPKAddr);
    Right->addWidget(CfgPacket);
    Right->addStretch(1);
}

void TfrmEditLorin6Device::FormCreate()
{
    auto *Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *Rows = new QVBoxLayout(Panel);
    Rows->setContentsMargins(4, 4, 4, 4);
    Rows->setSpacing(4);
    BuildMain(Panel);
    // The interfaces in two columns below the device's own fields.
    auto *Columns = new QHBoxLayout;
    Columns->setSpacing(4);
    // The left column takes the spare width. The right column keeps its natural width.
    Columns->addLayout(new QVBoxLayout, 1);
    Columns->addLayout(new QVBoxLayout);
    for (int I = 0; I < 2; ++I)
        Columns->itemAt(I)->layout()->setSpacing(4);
    // The column row must be in place before BuildInterfaces and BuildRadio, which find their
    // columns by index.
    Rows->addLayout(Columns, 1);
    BuildInterfaces(Panel);
    BuildRadio(Panel);

    // QComboBox::activated fires only on a user's choice. setCurrentIndex in LoadFromCell
    // therefore does not call DeviceTypeChange.
    GuardedConnect(DeviceType, &QComboBox::activated, this, &TfrmEditLorin6Device::DeviceTypeChange);
    GuardedConnect(RS232Prot, &QComboBox::activated, this, &TfrmEditLorin6Device::RS232ProtChange);
    // textChanged also fires on setText, so loading NumRadioNet updates the second station field
    // as well.
    GuardedConnect(NumRadioNet, &QLineEdit::textChanged, this, &TfrmEditLorin6Device::NumRadioNetChange);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);

    SetEditPanel(Panel);

    DeviceType->clear();
    // The DeviceType row number is the variant number: LoadFromCell selects by D->Variant(), and
    // WriteFields stores the row.
    for (int I = 0; I < VariantNames.Count(); ++I)
        DeviceType->addItem(U("Лорин6 ") + VariantNames[I]);
    ZoneTime->clear();
    for (const QString &S : ZoneReactionNames)
        ZoneTime->addItem(S);
    RadioChanCheck->clear();
    for (const TLorin6ChannelCheckEntry &E : ChannelCheckTable)
        RadioChanCheck->addItem(E.Caption);
    // No period until a device is loaded.
    RadioChanCheck->setCurrentIndex(-1);
    Modem18Prot->clear();
    // The modem list has rows 0 and 1. WriteFields adds 2 to the row when Ruta is ticked.
    Modem18Prot->addItems({U("АИУС \"Ольха\""), U("КИСЦО \"Вереск\"")});
    RS232Prot->clear();
    RS232Prot->addItems({U("КИСЦО \"Вереск\""), U("СРП \"Финсигнал\"")});
}

void TfrmEditLorin6Device::DeviceTypeChange()
{
    UpdateControls();
}

void TfrmEditLorin6Device::RS232ProtChange()
{
    UpdateControls();
}

void TfrmEditLorin6Device::CfgRs1Click(int Index)
{
    // at() checks the index against the eight boxes.
    QCheckBox *Box = CfgRs.at(size_t(Index));
    // With one network number (row 1) the boxes act as a choice of one.
    if (!Box->isChecked() || DeviceType->currentIndex() != 1)
        return;
    // Unticking fires toggled for each box, but those calls return at once because their box is
    // unchecked.
    for (QCheckBox *B : CfgRs)
        B->setChecked(false);
    // Without the blocker, re-ticking would call this method again, untick everything and tick
    // again without end.
    const QSignalBlocker Detached(Box);
    Box->setChecked(true);
}

void TfrmEditLorin6Device::NumRadioNetChange()
{
    // Only the exact text "2" enables the second station; "02" or " 2" does not.
    if (NumRadioNet->text() == QLatin1String("2")) {
        SetControlEnabled(RadioPCOAddr2, true);
    } else {
        SetControlEnabled(RadioPCOAddr2, false);
        // The hidden second address is cleared, so WriteFields stores 0 for it rather than an old
        // value.
        RadioPCOAddr2->clear();
    }
}

void TfrmEditLorin6Device::LoadFromCell(TCfgCell *Cell)
{
    if (!Cell)
        return;
    auto *D = dynamic_cast<TLorin6Device *>(Cell);
    if (!D)
        InvalidCast();
    // The flags come from the stored variant, not from the row shown, which may differ after a
    // cancelled edit.
    const uint32_t F = VariantFlags[D->Variant()];

    DeviceName->setText(D->Name());
    SelectRowKeeping(DeviceType, D->Variant(), D->Variant());
    SelectRowKeeping(ZoneTime, D->ZoneReactionTime(), D->ZoneReactionTime());

    // Every field that a store may write is loaded here for every variant,
    // so that nothing of an earlier load or of a cancelled edit is shown
    // and stored again. The address fields of the sections the variant does
    // not have stay empty.
    for (QLineEdit *E : {NumRadioNet, RadioPCOAddr, RadioPCOAddr2, RadioPPKAddr, PacketClientAddr, PacketPPKAddr})
        E->clear();
    // Without the modem flag, row 1 is shown. With the flag, bit 0 of the protocol picks the row;
    // for example, protocol 3 shows row 1.
    Modem18Prot->setCurrentIndex((F & vfModem18) ? (D->Protocol() & 1) : 1);
    Modem18Ruta->setChecked(D->IsRuta());

    for (int K = 1; K <= 8; ++K) {
        // For a master, NetNumber is a mask and box K shows bit K-1, so 5 ticks boxes 1 and 3.
        // Otherwise the number itself ticks one box, so 5 ticks box 5 and 0 ticks none.
        const bool Ticked = (F & vfRS485Master) ? ((D->NetNumber() >> (K - 1)) & 1) != 0 : D->NetNumber() == K;
        CfgRs[size_t(K - 1)]->setChecked(Ticked);
    }

    // A variant without RS-232 shows protocol row 0.
    SelectRowKeeping(RS232Prot, (F & vfRS232) ? int(D->Protocol()) : 0, D->Protocol());

    SetLimitedText(RS232PadAddr, D->PadAddress());
    SetLimitedText(FalcomPCONumber, D->PCONumber());
    SetLimitedText(FalcomSMSProvider, D->SMSCenter());
    SetLimitedText(FalcomPin, D->FalcomPIN());

    // The flag blocks run in this order. Where a variant has several of these flags, a later block
    // clears fields that an earlier one filled.
    if (F & vfRadioMux) {
        for (QLineEdit *E : {PacketClientAddr, PacketPPKAddr, RadioPPKAddr})
            E->clear();
        RadioPCOAddrLabel->setText(U("Адрес ПЦО 1"));
        NumRadioNet->setText(WordToText(D->SubnetCount()));
        RadioPCOAddr->setText(WordToText(D->Address1()));
        RadioPCOAddr2->setText(WordToText(D->PCO2Address()));
    }
    if (F & vfPacket) {
        for (QLineEdit *E : {NumRadioNet, RadioPCOAddr, RadioPCOAddr2, RadioPPKAddr})
            E->clear();
        PacketClientAddr->setText(WordToText(D->Address1()));
        PacketPPKAddr->setText(WordToText(D->Address2()));
    }
    if (F & vfRadio) {
        for (QLineEdit *E : {PacketClientAddr, PacketPPKAddr, NumRadioNet, RadioPCOAddr2})
            E->clear();
        RadioPCOAddrLabel->setText(U("Адрес ПЦО"));
        RadioPCOAddr->setText(WordToText(D->Address1()));
        RadioPPKAddr->setText(WordToText(D->Address2()));
    }
    // The channel check period and the retranslations have fields of their
    // own, which a radio row chosen later shows and the store writes.
    RadioChanCheck->setCurrentIndex(NearestChannelCheckRow(D->ChannelCheckTime()));
    for (int K = 1; K <= 4; ++K) {
        // The low 16 bits are the received address and the high 16 bits the transmitted one. For
        // example, 0x00050003 loads 3 and 5.
        const uint32_t Pair = D->GetRetrans(K);
        RadioATURec[size_t(K - 1)]->setText(WordToText(uint16_t(Pair)));
        RadioATUTrm[size_t(K - 1)]->setText(WordToText(uint16_t(Pair >> 16)));
    }
    // A GPRS variant uses only the packet-mode PPK field, for Address2.
    if (F & vfGPRS) {
        for (QLineEdit *E : {NumRadioNet, RadioPCOAddr, RadioPCOAddr2, RadioPPKAddr, PacketClientAddr})
            E->clear();
        PacketPPKAddr->setText(WordToText(D->Address2()));
    }
}

void TfrmEditLorin6Device::UpdateControls()
{
    // The shown row is used, so the controls follow the user's choice before anything is saved.
    const int V = DeviceType->currentIndex();
    const uint32_t F = FlagsOfRow(V);

    // 18 kHz modem: editable for rows 2 and 3 only.
    const bool M = (F & vfModem18) && V != 9;
    // A modem variant has no radio or packet addresses, so all six address fields are emptied.
    if (M)
        for (QLineEdit *E : {NumRadioNet, RadioPCOAddr, RadioPCOAddr2, RadioPPKAddr, PacketClientAddr, PacketPPKAddr})
            E->clear();
    for (QWidget *W : {static_cast<QWidget *>(Modem18Prot), static_cast<QWidget *>(Modem18Ruta),
                       static_cast<QWidget *>(CfgModem18)})
        SetControlEnabled(W, M && V != 7);

    // RS-485.
    for (QCheckBox *B : CfgRs)
        SetControlEnabled(B, (F & vfRS485) != 0);
    SetControlEnabled(CfgRS485, (F & vfRS485) != 0);
    // A single network number allows one tick. Switching from a master with boxes 1 and 3 ticked
    // unticks all of them.
    if ((F & vfRS485) && !(F & vfRS485Master)) {
        RS485NetTypeLabel->setText(U("Сетевой номер прибора"));
        int Ticked = 0;
        for (QCheckBox *B : CfgRs)
            Ticked += B->isChecked() ? 1 : 0;
        if (Ticked > 1)
            for (QCheckBox *B : CfgRs)
                B->setChecked(false);
    } else if (F & vfRS485) {
        // For a master, the boxes mark the connected devices and are stored as a bit mask.
        RS485NetTypeLabel->setText(U("Подключенные приборы"));
    } else {
        RS485NetTypeLabel->setText(U("Сетевой номер прибора"));
        // Without RS-485 all boxes are unticked, so WriteFields stores network number 0.
        for (QCheckBox *B : CfgRs)
            B->setChecked(false);
    }

    // RS-232; row 8 is the GSM modem.
    const bool R = (F & vfRS232) != 0;
    const bool G = V == kGsmRow;
    SetControlEnabled(RS232Prot, R && !G);
    // The PAD address is editable only for protocol rows other than 0.
    SetControlEnabled(RS232PadAddr, R && RS232Prot->currentIndex() != 0 && !G);
    SetControlEnabled(CfgRs232, R);
    // The GSM fields follow row 8 alone, whatever the RS-232 flag.
    for (QLineEdit *E : {FalcomPCONumber, FalcomSMSProvider, FalcomPin})
        SetControlEnabled(E, G);

    // Radio channel.
    if (F & vfRadio) {
        for (QLineEdit *E : {PacketClientAddr, PacketPPKAddr, NumRadioNet, RadioPCOAddr2})
            E->clear();
        RadioPCOAddrLabel->setText(U("Адрес ПЦО"));
    }
    const bool Radio = (F & vfRadio) != 0;
    SetControlEnabled(RadioPCOAddr, Radio);
    SetControlEnabled(RadioPPKAddr, Radio);
    SetControlEnabled(RadioChanCheck, Radio);
    for (int K = 0; K < 4; ++K) {
        SetControlEnabled(RadioATURec[size_t(K)], Radio);
        SetControlEnabled(RadioATUTrm[size_t(K)], Radio);
    }
    SetControlEnabled(CfgRadio, Radio);

    // Packet mode.
    if (F & vfPacket)
        for (QLineEdit *E : {NumRadioNet, RadioPCOAddr, RadioPCOAddr2, RadioPPKAddr})
            E->clear();
    SetControlEnabled(PacketClientAddr, (F & vfPacket) != 0);
    SetControlEnabled(PacketPPKAddr, (F & vfPacket) != 0);
    SetControlEnabled(CfgPacket, (F & vfPacket) != 0);

    // Radio multiplexer.
    SetControlEnabled(NumRadioNet, (F & vfRadioMux) != 0);
    SetControlEnabled(RadioPCOAddr2, (F & vfRadioMux) != 0);
    // This block runs after the radio block. For a multiplexer it enables RadioPCOAddr and
    // CfgRadio even without the radio flag.
    if (F & vfRadioMux) {
        for (QLineEdit *E : {PacketClientAddr, PacketPPKAddr, RadioPPKAddr})
            E->clear();
        SetControlEnabled(RadioPCOAddr, true);
        if (NumRadioNet->text() != QLatin1String("2")) {
            SetControlEnabled(RadioPCOAddr2, false);
            RadioPCOAddr2->clear();
        }
        SetControlEnabled(CfgRadio, true);
    }

    // GPRS.
    if (F & vfGPRS) {
        PacketClientAddr->clear();
        SetControlEnabled(PacketPPKAddr, true);
        SetControlEnabled(CfgPacket, true);
    }
}

void TfrmEditLorin6Device::TestFields() const
{
    // Checks follow the shown row, the same row WriteFields stores as the variant.
    const int V = DeviceType->currentIndex();
    const uint32_t F = FlagsOfRow(V);
    // A range 1..Max: the empty field is refused too.
    const auto InRange = [](const QLineEdit *E, int32_t Max) { return ParseWord(E->text(), Max, 0) != 0; };

    if (V == kGsmRow) {
        if (!PhoneNumberValid(FalcomPCONumber->text()))
            RejectInput(FalcomPCONumber, U("Неправильно введен мобильный номер ПЦН"));
        if (!PhoneNumberValid(FalcomSMSProvider->text()))
            RejectInput(FalcomSMSProvider, U("Неправильно введен номер центра SMS"));
        if (!PinCodeValid(FalcomPin->text()))
            RejectInput(FalcomPin, U("Неправильно введен PIN код карточки"));
    }
    // On the PAD row with a protocol other than row 0, exactly 14 digits are required, so an empty
    // field fails.
    if (V == kPadRow && RS232Prot->currentIndex() != 0) {
        const QString Pad = RS232PadAddr->text();
        bool Ok = Pad.size() == 14;
        for (QChar C : Pad)
            Ok = Ok && IsDecimalDigit(C);
        if (!Ok)
            RejectInput(RS232PadAddr, U("Неправильно введен адрес Радио-СРП"));
    }
    if (F & vfRadio) {
        if (!InRange(RadioPCOAddr, 256))
            RejectInput(RadioPCOAddr, U("Неправильно введен адрес ПЦО"));
        if (!InRange(RadioPPKAddr, 512))
            RejectInput(RadioPPKAddr, U("Неправильно введен адрес ППК"));
        for (int K = 0; K < 4; ++K)
            for (QLineEdit *E : {RadioATURec[size_t(K)], RadioATUTrm[size_t(K)]})
                if (ParseWord(E->text(), 256, 257) > 256)
                    RejectInput(E, U("Неправильно введен адрес ретранслятора"));
    }
    if (F & vfPacket) {
        if (!InRange(PacketClientAddr, 31))
            RejectInput(PacketClientAddr, U("Неправильно введен адрес Клиента"));
        if (!InRange(PacketPPKAddr, 1000))
            RejectInput(PacketPPKAddr, U("Неправильно введен адрес ППК"));
    }
    if (F & vfRadioMux) {
        if (!InRange(NumRadioNet, 2))
            RejectInput(NumRadioNet, U("Неправильно введено количество подсетей"));
        if (!InRange(RadioPCOAddr, 256))
            RejectInput(RadioPCOAddr, U("Неправильно введен адрес ПЦО 1"));
        // The two station addresses are compared as typed.
        if (NumRadioNet->text() == QLatin1String("2") &&
            (!InRange(RadioPCOAddr2, 256) || RadioPCOAddr2->text() == RadioPCOAddr->text()))
            RejectInput(RadioPCOAddr2, U("Неправильно введен адрес ПЦО 2"));
    }
    if (F & vfGPRS) {
        if (!InRange(PacketPPKAddr, 1000))
            RejectInput(PacketPPKAddr, U("Неправильно введен адрес ППК"));
    }
}

void TfrmEditLorin6Device::WriteFields(TLorin6Device &D) const
{
    D.SetName(DeviceName->text());
    const int Row = DeviceType->currentIndex();
    // A row of -1 falls back to KeptValue, given the stored variant.
    D.SetVariant(uint16_t(Row >= 0 ? Row : KeptValue(DeviceType, D.Variant())));
    const int ZoneRow = ZoneTime->currentIndex();
    D.SetZoneReactionTime(uint16_t(ZoneRow >= 0 ? ZoneRow : KeptValue(ZoneTime, D.ZoneReactionTime())));
    // The flags come from the variant just written, so the sections stored match the row chosen.
    const uint32_t F = VariantFlags[D.Variant()];

    if (F & vfModem18)
        D.SetProtocol(uint16_t(Modem18Prot->currentIndex() + (Modem18Ruta->isChecked() ? 2 : 0)));

    // The network number is rebuilt from the boxes, and none ticked stores 0. For a master, boxes
    // 1 and 3 give 5. Otherwise the last ticked box wins, so boxes 2 and 6 give 6.
    uint16_t Net = 0;
    for (int K = 1; K <= 8; ++K) {
        if (!CfgRs[size_t(K - 1)]->isChecked())
            continue;
        if (F & vfRS485Master)
            Net = uint16_t(Net | (1u << (K - 1)));
        else
            Net = uint16_t(K);
    }
    D.SetNetNumber(Net);

    // This block runs after the modem block, so where a variant has both flags the RS-232 row
    // decides the protocol.
    if (F & vfRS232) {
        const int ProtRow = RS232Prot->currentIndex();
        D.SetProtocol(uint16_t(ProtRow >= 0 ? ProtRow : KeptValue(RS232Prot, D.Protocol())));
    }
    // The PAD address is stored for every variant, whether or not its field is enabled.
    D.SetPadAddress(RS232PadAddr->text());

    if (F & vfRadio) {
        // Text that ParseWord rejects keeps the stored address, and empty text stores 0.
        D.SetAddress1(uint16_t(ParseWord(RadioPCOAddr->text(), 256, D.Address1())));
        D.SetAddress2(uint16_t(ParseWord(RadioPPKAddr->text(), 512, D.Address2())));
        // A list without selection (nothing loaded yet) keeps the stored
        // period.
        const int CheckRow = RadioChanCheck->currentIndex();
        if (CheckRow >= 0)
            D.SetChannelCheckTime(ChannelCheckTable[CheckRow].Seconds);
    }
    // Radio, packet, multiplexer and GPRS all write Address1 or Address2. The last block that
    // matches the flags decides the value.
    if (F & vfPacket) {
        D.SetAddress1(uint16_t(ParseWord(PacketClientAddr->text(), 31, D.Address1())));
        D.SetAddress2(uint16_t(ParseWord(PacketPPKAddr->text(), 1000, D.Address2())));
    }
    if (F & vfRadioMux) {
        D.SetSubnetCount(uint16_t(ParseWord(NumRadioNet->text(), 2, D.SubnetCount())));
        D.SetAddress1(uint16_t(ParseWord(RadioPCOAddr->text(), 256, D.Address1())));
        D.SetPCO2Address(uint16_t(ParseWord(RadioPCOAddr2->text(), 256, D.PCO2Address())));
    }
    if (F & vfGPRS)
        D.SetAddress2(uint16_t(ParseWord(PacketPPKAddr->text(), 1000, D.Address2())));

    // The retransmission pairs are stored for every variant. An empty field stores 0 in its half,
    // and unreadable text keeps the old half.
    for (int K = 1; K <= 4; ++K) {
        const uint32_t Old = D.GetRetrans(K);
        const int32_t Rec = ParseWord(RadioATURec[size_t(K - 1)]->text(), 256, int32_t(Old & 0xFFFF));
        const int32_t Trm = ParseWord(RadioATUTrm[size_t(K - 1)]->text(), 256, int32_t(Old >> 16));
        D.SetRetrans(K, MakeRetransPair(uint16_t(Rec), uint16_t(Trm)));
    }

    // Both phone numbers are stored for every variant, not only for the GSM row.
    D.SetPCONumber(FalcomPCONumber->text());
    D.SetSMSCenter(FalcomSMSProvider->text());
    // The PIN is stored from the GSM row only, where it is tested and can be
    // edited; from any other row the device keeps its PIN, and a PIN left
    // in the disabled field is loaded over from the device again.
    if (D.Variant() == kGsmRow)
        D.SetFalcomPIN(FalcomPin->text());
}

void TfrmEditLorin6Device::SaveToCell(TCfgCell *Cell)
{
    // A null cell, or a cell of another class, reaches InvalidCast.
    auto *D = dynamic_cast<TLorin6Device *>(Cell);
    if (!D)
        InvalidCast();
    // The fields are tested before anything is written to the device.
    TestFields();
    WriteFields(*D);
}
