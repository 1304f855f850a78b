// A real panel configuration through the device base file.
#include "model/devlib.h"
#include "model/lorin6.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray Saved(const TCfgCell *C)
{
    TMemBuffer B(TreeSize(C));
    SaveTree(C, B);
    return QByteArray(reinterpret_cast<const char *>(B.Memory()), B.Size());
}
} // namespace

TEST(DeviceLibraryLorin6, PanelRoundTripsAndLongCaptionsFindTheirEntry)
{
    RegisterLorin6Classes();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString P = Dir.filePath(QStringLiteral("panels.qcf"));

    std::unique_ptr<TDevice> Dev = TDevice::CreateNamed(TLorin6Device::StaticClass(), QString::fromUtf8("Склад"));
    ASSERT_GT(Dev->ChildCount(), 0);
    const QByteArray Tree = Saved(Dev.get());

    TDeviceLibrary Lib(P);
    Lib.StoreDevice(-1, *Dev);
    ASSERT_EQ(Lib.Count(), 1);
    // The entry's name is the device's caption, as stored.
    EXPECT_EQ(Lib.Items(0).Name, TDeviceLibrary::StoredName(Dev->GetCaption()));
    EXPECT_EQ(Lib.Items(0).Size, Tree.size());

    // The file holds the tree unchanged after its entry.
    QFile F(P);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll().mid(106), Tree);

    std::unique_ptr<TDevice> Loaded = Lib.LoadDevice(0);
    ASSERT_NE(dynamic_cast<TLorin6Device *>(Loaded.get()), nullptr);
    EXPECT_EQ(Loaded->ChildCount(), Dev->ChildCount());
    EXPECT_EQ(Loaded->GetCaption(), Dev->GetCaption());
    EXPECT_EQ(Saved(Loaded.get()), Tree);
    EXPECT_FALSE(Loaded->GetModified());

    // The family's caption carries its type and variant, so a long name
    // passes the 63 characters an entry keeps; saving again still finds it.
    Dev->SetName(QString(60, u'д'));
    ASSERT_GT(Dev->GetCaption().size(), 63);
    Lib.StoreDevice(-1, *Dev);
    const int32_t Index = Lib.IndexOfCaption(Dev->GetCaption());
    EXPECT_EQ(Index, 1);
    Lib.StoreDevice(Index, *Dev);
    EXPECT_EQ(Lib.Count(), 2);
    EXPECT_EQ(Lib.LoadDevice(1)->Name(), QString(60, u'д'));
}
