// The device base file: directory, loading, storing and the whole-file
// rewrite through the ".bak" file.
#include "common/checked.h"
#include "common/codepage.h"
#include "model/devlib.h"
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 100;
constexpr int kNameField = 64;
constexpr int kText2Field = 16;
constexpr int kText3Field = 12;
constexpr int kSumAt = 92;
constexpr int kSizeAt = 94;
constexpr int kCheckAt = 98;
constexpr uint16_t kVersion = 4;
constexpr uint16_t kOldVersion = 3;

QString Msg(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

const char *const kReadError = "Ошибка чтения файла";
const char *const kBadFormat = "Неправильный формат файла";
const char *const kCorrupted = "База приборов испорчена";
const char *const kOpenError = "Ошибка открытия файла";
const char *const kOldFormat = "Старый формат библиотек не поддерживается";
const char *const kReadOnlyLib = "Библиотека предназначена только для чтения";
const char *const kWriteFileError = "Ошибка записи в файл";
const char *const kWriteError = "Ошибка записи";
const char *const kNoRecord = "Запись отсутствует";

// The base file is only ever opened unbuffered: a load reads its own record
// and nothing of the others.
constexpr QIODevice::OpenMode kOpenRW = QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered;

uint16_t Sum16(const uint8_t *P, qsizetype N)
{
    uint32_t S = 0;
    for (qsizetype I = 0; I < N; ++I)
        S += P[I];
    return uint16_t(S);
}

// A text field up to its first NUL, never beyond the field.
QString FieldText(const uint8_t *Field, int FieldSize, bool Oem)
{
    const void *Nul = std::memchr(Field, 0, size_t(FieldSize));
    const qsizetype Len = Nul ? static_cast<const uint8_t *>(Nul) - Field : FieldSize;
    const QByteArray B(reinterpret_cast<const char *>(Field), Len);
    return Oem ? FromOem866(B) : FromCp1251(B);
}

// Cut to the field less its NUL; the rest of the field is zero.
void PutText(uint8_t *Field, int FieldSize, const QString &S)
{
    std::memset(Field, 0, size_t(FieldSize));
    const QByteArray B = ToCp1251(S);
    std::memcpy(Field, B.constData(), size_t(std::min<qsizetype>(B.size(), FieldSize - 1)));
}

void BuildEntry(uint8_t *E, const TIntDevInfo &Info)
{
    PutText(E, kNameField, Info.Name);
    PutText(E + kNameField, kText2Field, Info.Text2);
    PutText(E + kNameField + kText2Field, kText3Field, Info.Text3);
    PokeWord(E + kSumAt, Info.Sum);
    PokeDWord(E + kSizeAt, Info.Size);
    PokeWord(E + kCheckAt, Sum16(E, kCheckAt));
}

bool WriteAll(QFile &F, const void *Data, qint64 N)
{
    return N == 0 || F.write(static_cast<const char *>(Data), N) == N;
}

} // namespace

TDeviceLibrary::TDeviceLibrary(const QString &FileName) : FFileName(FileName)
{
    ReadDirectory();
}

TDeviceLibrary::~TDeviceLibrary() = default;

int32_t TDeviceLibrary::Count() const
{
    return FDir ? int32_t(FDir->size()) : 0;
}

const TIntDevInfo &TDeviceLibrary::Items(int32_t Index) const
{
    if (!FDir)
        throw DevLibException(Msg(kNoRecord));
    if (Index < 0 || Index >= int32_t(FDir->size()))
        throw EListError::IndexOutOfBounds(Index);
    return (*FDir)[size_t(Index)];
}

void TDeviceLibrary::ReadDirectory()
{
    FDir.reset();
    FReadOnly = false;
    FOldFormat = false;
    QFile F(FFileName);
    if (!F.open(kOpenRW)) {
        // An existing file that we may not write reads as empty; it must
        // never be rewritten from that empty directory.
        FReadOnly = QFileInfo::exists(FFileName);
        FDir = std::make_unique<std::vector<TIntDevInfo>>();
        return;
    }
    const qint64 FileSize = F.size();
    if (FileSize == 0) {
        FDir = std::make_unique<std::vector<TIntDevInfo>>();
        return;
    }
    uint8_t Head[kHeaderSize];
    if (F.read(reinterpret_cast<char *>(Head), kHeaderSize) != kHeaderSize)
        throw DevLibException(Msg(kReadError) + u' ' + FFileName);
    const uint16_t Version = PeekWord(Head + 4);
    if (std::memcmp(Head, "QCF", 3) != 0 || (Head[3] != 'F' && Head[3] != 'B') ||
        (Version != kVersion && Version != kOldVersion))
        throw DevLibException(Msg(kBadFormat) + u' ' + FFileName);
    FReadOnly = Head[3] == 'B';
    FOldFormat = Version == kOldVersion;

    auto Dir = std::make_unique<std::vector<TIntDevInfo>>();
    qint64 Pos = kHeaderSize;
    uint8_t E[kEntrySize];
    // A partial entry at the end of the file ends the directory.
    while (Pos + kEntrySize <= FileSize && F.seek(Pos) &&
           F.read(reinterpret_cast<char *>(E), kEntrySize) == kEntrySize) {
        if (Sum16(E, kCheckAt) != PeekWord(E + kCheckAt))
            throw DevLibException(Msg(kCorrupted) + u' ' + FFileName);
        TIntDevInfo Info;
        Info.Name = FieldText(E, kNameField, FOldFormat);
        Info.Text2 = FieldText(E + kNameField, kText2Field, FOldFormat);
        Info.Text3 = FieldText(E + kNameField + kText2Field, kText3Field, FOldFormat);
        const uint32_t Size = PeekDWord(E + kSizeAt);
        Info.Size = RangeCheck<uint16_t>(Size);
        Info.Sum = PeekWord(E + kSumAt);
        Info.Offset = Pos + kEntrySize;
        Dir->push_back(std::move(Info));
        Pos += kEntrySize + qint64(Size);
    }
    FDir = std::move(Dir);
}

std::unique_ptr<TDevice> TDeviceLibrary::LoadDevice(int32_t Index)
{
    QFile F(FFileName);
    if (!F.open(kOpenRW))
        throw DevLibException(Msg(kOpenError));
    const TIntDevInfo &Info = Items(Index);
    std::unique_ptr<TMemBuffer> Buf;
    if (Info.Size > 0) {
        Buf = std::make_unique<TMemBuffer>(Info.Size);
        if (!F.seek(Info.Offset) || F.read(reinterpret_cast<char *>(Buf->Memory()), Info.Size) != Info.Size)
            throw DevLibException(Msg(kReadError));
    }
    F.close();
    if ((Buf ? Sum16(Buf->Memory(), Buf->Size()) : 0) != Info.Sum)
        throw DevLibException(Msg(kCorrupted));
    if (FOldFormat)
        throw DevLibException(Msg(kOldFormat));
    // The record must at least hold the device's class ID, and that must
    // name a device class that can be made.
    if (!Buf || Buf->Size() < 4)
        throw DevLibException(Msg(kCorrupted));
    const TCellClass *Cls = FindDeviceClassByID(PeekInt(Buf->Memory()));
    if (!Cls || !Cls->Factory)
        throw DevLibException(Msg(kCorrupted));
    Buf->Skip(4);
    std::unique_ptr<TDevice> Device = TDevice::Create(*Cls);
    Device->ClearChildren();
    LoadTree(Device.get(), *Buf);
    return Device;
}

void TDeviceLibrary::StoreDevice(int32_t Index, const TDevice &Device)
{
    const int32_t Size = TreeSize(&Device);
    TIntDevInfo Info;
    Info.Size = RangeCheck<uint16_t>(Size);
    TMemBuffer Buf(Size);
    SaveTree(&Device, Buf);
    Info.Sum = Sum16(Buf.Memory(), Size);
    Info.Name = Device.GetCaption();
    Info.Text2 = Device.Text2();
    Info.Text3 = Device.Text3();

    // Without a directory the file's records are unknown: appending would
    // write a file holding the new record alone.
    if (!FDir)
        throw DevLibException(Msg(kNoRecord));
    std::vector<TIntDevInfo> Dir = *FDir;
    int32_t NewIndex;
    if (Index >= 0) {
        Items(Index);
        Dir[size_t(Index)] = std::move(Info);
        NewIndex = Index;
    } else {
        Dir.push_back(std::move(Info));
        NewIndex = int32_t(Dir.size()) - 1;
    }
    Rewrite(Dir, NewIndex, Buf.Memory());
}

void TDeviceLibrary::DeleteDevice(int32_t Index)
{
    Items(Index);
    std::vector<TIntDevInfo> Dir = *FDir;
    Dir.erase(Dir.begin() + Index);
    Rewrite(Dir, -1, nullptr);
}

QString TDeviceLibrary::StoredName(const QString &Caption)
{
    QByteArray B = ToCp1251(Caption).left(kNameField - 1);
    const qsizetype Nul = B.indexOf('\0');
    if (Nul >= 0)
        B.truncate(Nul);
    return FromCp1251(B);
}

int32_t TDeviceLibrary::IndexOfCaption(const QString &Caption) const
{
    if (!FDir)
        return -1;
    const QString Name = StoredName(Caption);
    for (size_t I = 0; I < FDir->size(); ++I)
        if ((*FDir)[I].Name == Name)
            return int32_t(I);
    return -1;
}

QString TDeviceLibrary::TempFileName() const
{
    const qsizetype Slash = FFileName.lastIndexOf(u'/');
    const qsizetype Dot = FFileName.lastIndexOf(u'.');
    QString T = Dot > Slash ? FFileName.left(Dot) + QStringLiteral(".bak") : FFileName + QStringLiteral(".bak");
    // A base file named *.bak must not be its own temporary file.
    if (T == FFileName)
        T += QStringLiteral(".bak");
    return T;
}

bool TDeviceLibrary::WriteProtected() const
{
    if (!QFileInfo::exists(FFileName))
        return false;
    QFile F(FFileName);
    return !F.open(kOpenRW);
}

void TDeviceLibrary::Rewrite(const std::vector<TIntDevInfo> &Dir, int32_t NewIndex, const uint8_t *NewData)
{
    try {
        if (FReadOnly || WriteProtected())
            throw DevLibException(Msg(kReadOnlyLib));
        if (Dir.empty()) {
            if (QFileInfo::exists(FFileName) && !QFile::remove(FFileName))
                throw Exception(QStringLiteral("File ") + FFileName + QStringLiteral(" can not be deleted"));
            FDir = std::make_unique<std::vector<TIntDevInfo>>();
            return;
        }

        QFile Old(FFileName);
        if (!(Dir.size() == 1 && NewIndex == 0) && !Old.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw DevLibException(Msg(kOpenError));

        // The new file is written in full beside the old one and then renamed
        // over it in one step: a failure at any point leaves the old file.
        const QString Tmp = TempFileName();
        QFile::remove(Tmp);
        QFile Out(Tmp);
        if (!Out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            throw DevLibException(Msg(kWriteFileError));
        bool Renamed = false;
        const auto Cleanup = qScopeGuard([&] {
            if (!Renamed) {
                Out.close();
                QFile::remove(Tmp);
            }
        });

        uint8_t Head[kHeaderSize] = {'Q', 'C', 'F', 'F', 0, 0};
        PokeWord(Head + 4, kVersion);
        if (!WriteAll(Out, Head, kHeaderSize))
            throw DevLibException(Msg(kWriteFileError));

        QByteArray Rec;
        for (size_t I = 0; I < Dir.size(); ++I) {
            const TIntDevInfo &Info = Dir[I];
            Rec.resize(kEntrySize + Info.Size);
            uint8_t *R = reinterpret_cast<uint8_t *>(Rec.data());
            if (int32_t(I) == NewIndex) {
                std::memcpy(R + kEntrySize, NewData, Info.Size);
            } else {
                if (Info.Size > 0 &&
                    (!Old.seek(Info.Offset) || Old.read(reinterpret_cast<char *>(R + kEntrySize), Info.Size) != Info.Size))
                    throw DevLibException(Msg(kReadError));
                if (FOldFormat)
                    throw DevLibException(Msg(kOldFormat));
            }
            BuildEntry(R, Info);
            if (!WriteAll(Out, R, Rec.size()))
                throw DevLibException(Msg(kWriteError));
        }
        if (::fsync(Out.handle()) != 0)
            throw DevLibException(Msg(kWriteFileError));
        Out.close();
        if (Out.error() != QFileDevice::NoError)
            throw DevLibException(Msg(kWriteFileError));
        Old.close();
        if (std::rename(QFile::encodeName(Tmp).constData(), QFile::encodeName(FFileName).constData()) != 0)
            throw DevLibException(Msg(kWriteFileError));
        Renamed = true;
        ReadDirectory();
    } catch (...) {
        // A failed change leaves no trace in memory either.
        try {
            ReadDirectory();
        } catch (...) {
        }
        throw;
    }
}
