#pragma once
// Shared helpers of the device card tests: registration, devices of the three
// families, the state of a card's components after a run, and the card read
// back from PDF and from a rendered page.
#include "report/qrcb.h"
#include "configurator/cards/reptbase.h"
#include "model/kvr.h"
#include "model/lorin6.h"
#include "model/lorin612.h"
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The editor template, the element classes and the card classes.
void RegisterCardTestClasses();

QString U8(const char *S);

std::unique_ptr<TLorin6Device> NewCardLorin6(const QString &Name = QString());
std::unique_ptr<TLorin612Device> NewCardLorin612(const QString &Name = QString());
std::unique_ptr<TKVRDevice> NewCardKVR(const QString &Name = QString());

// A Lorin6 zone with the given input number, added to Group.
TLorin6Zone *AddLorin6Zone(TLorin6Group &Group, uint16_t Number, uint16_t Type, uint16_t Outputs);
// A Lorin6 group added to Tactic.
TLorin6Group *AddLorin6Group(TLorin6Tactic &Tactic, uint16_t Number, uint16_t ArmType = 0);

TCustomEUGroup *AddCardEUGroup(TCustomEUDevice &Dev, uint16_t Number, uint16_t ArmType = 0, uint16_t Indicator = 0,
                               uint16_t EntryDelay = 0, uint16_t ExitDelay = 0);
TCustomEUZone *AddCardEUZone(TCustomEUGroup &G, uint16_t Connection, uint16_t Type = 0, uint16_t Attribute = 0,
                             uint16_t RelayReaction = 0);
// Fields the Kavora panel takes only from files and images.
void SetKVRInformativity(TKVRDevice &Dev, uint16_t Value);

// Component state after a run.
QString CardText(const TreportBase &Card, const QString &Name);
bool CardChecked(const TreportBase &Card, const QString &Name);
// Greyed: a label in grey, a box with a dotted frame, a shape with a dotted
// pen.
bool CardGreyed(const TreportBase &Card, const QString &Name);

// Whitespace collapsed to single blanks.
QString Squeezed(const QString &S);

// Ink of a check box on a page rendered at Dpi: dark pixels on its frame and
// well inside it.
struct TBoxInk {
    int Frame = 0;
    int Inside = 0;
};
QImage CardPage(TreportBase &Card, double Dpi);
TBoxInk BoxInk(const QImage &Page, double Dpi, TreportBase &Card, const QString &Box);

class CardTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Writes the card to a PDF and reads its text back (-raw order),
    // whitespace squeezed; also keeps the PDF's path.
    QString PdfText(TreportBase &Card, const QString &Name);
    QString LastPdf;
    QTemporaryDir Dir;
};
