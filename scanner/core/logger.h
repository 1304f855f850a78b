#pragma once
// Scan logs: every decoded telegram of a scan, as records in a file.
//
// File name: "_" + seven base-32 digits + ".log" (year, month, day, hour,
// minute, second and millisecond of the local creation time, each mod 32;
// digits "0"-"9", "A"-"V"). The scanner finds its logs by "_???????.log".
//
// File layout, little-endian, packed:
//   0   4  signature "SLog"
//   4   .. records up to the end of the file, each:
//          2   len (16-bit) = 13 + 2 * Count, at most 1,037
//          1   type: 1 TVLNXTlg, 2 TKAVOTlg
//          8   Time: reception time, TDateTime (IEEE 754 double)
//          4   Count: number of frame bytes (32-bit signed, 1 to 512)
//          2*Count  the frame bytes as TScanSample (byte, invalid flag)
//
// A log is valid only as a whole: TLogReader reads every record once when it
// is created and refuses the log (Valid false) when the signature is missing,
// there is no record, or any record is damaged: cut short, len above 1,037 or
// not 13 + 2 * Count, Count below 1, an unknown type, or a time outside the
// calendar (1.1.0001 - 31.12.9999). One stray byte after the last record is
// ignored.
#include "common/exceptions.h"
#include "common/fileidentity.h"
#include "common/tdatetime.h"
#include "scanner/core/telegram.h"
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

// Size of a whole record body (13 bytes of header and 512 samples).
constexpr int32_t kPackedRecHeader = 13;
constexpr int32_t kPackedRecSize = kPackedRecHeader + 2 * kMaxTelegramSamples;
static_assert(kPackedRecSize == 1037);

constexpr uint8_t kLogTypeVLNX = 1;
constexpr uint8_t kLogTypeKAVO = 2;

// One record in memory (the file holds it packed, see above).
struct PackedRec {
    uint8_t Type = 0;
    TDateTime Time = 0;
    int32_t Count = 0;
    TScanSampleArray Samples{};
};

// A log write failed (disk full, device error). The record was not added:
// the file ends with the last good record. Main windows show Message().
class ELogWriteError : public Exception {
public:
    using Exception::Exception;
};

// "Ошибка открытия журнала ", a line break and the name: the words for a log
// that cannot be read, also one that is no longer the file once connected.
QString LogOpenErrorText(const QString &FileName);

// A connected log is no longer what it held when it was scanned: another
// program rewrote or damaged it, cut it shorter or replaced it, or it no
// longer reads. Message(): LogOpenErrorText of its name.
class ELogChanged : public Exception {
public:
    explicit ELogChanged(const QString &FileName);
};

// Writes len, then the first len bytes of the packed record. A short write
// cuts the file back to where the record began and raises ELogWriteError.
void WriteRec(QFile &F, const PackedRec &Rec, uint16_t Len);

// 1 for a TVLNXTlg, 2 for a TKAVOTlg; any other class raises
// "GetTelegramType: unknown telegram".
uint8_t GetTelegramType(const TTelegram &T);
// Rebuilds the telegram of a record (stored time, validated again); an
// unknown type raises "CreateTelegramByType: unknown telegram type".
std::unique_ptr<TTelegram> CreateTelegramByType(const PackedRec &Rec);

// Base-32 digit of V mod 32.
QChar LogNameChar(uint16_t V);
// "_" + seven digits of the moment (local time) + ".log".
QString MakeLogFileName(const QDateTime &At);
QString MakeLogFileName();

// The log of the running scan.
class TLogWriter {
public:
    // Creates the log in the current folder, named after now.
    TLogWriter();
    // Creates the log in Dir (the current folder when empty), named after At.
    explicit TLogWriter(const QString &Dir, const QDateTime &At = QDateTime::currentDateTime());
    ~TLogWriter();
    TLogWriter(const TLogWriter &) = delete;
    TLogWriter &operator=(const TLogWriter &) = delete;

    // The file was created (a file of that name never is overwritten) and
    // its signature written; false means "Ошибка создания файла журнала" for
    // the main window, and Write does nothing.
    bool Opened() const { return FOpened; }
    int32_t RecordsWritten() const { return FRecordsWritten; }
    // Full name of the log file.
    const QString &FileName() const { return FFileName; }

    // Appends T's record (T a TVLNXTlg or TKAVOTlg; another class raises
    // "GetTelegramType: unknown telegram"). Each write is checked: a failure
    // raises ELogWriteError and leaves the file ending with the last good
    // record.
    void Write(const TTelegram &T);
    // Closes and deletes the file (a scan that logged nothing).
    void CloseAndDelete();

private:
    void Open(const QString &Dir, const QDateTime &At);

    QFile FFile;
    int32_t FRecordsWritten = 0;
    bool FOpened = false;
    QString FFileName;
};

class TLogBlockReader;

// A finished log, validated on opening and kept open while connected.
class TLogReader {
public:
    // Opens FileName and reads it through once (the validity scan).
    explicit TLogReader(const QString &FileName);
    ~TLogReader();
    TLogReader(const TLogReader &) = delete;
    TLogReader &operator=(const TLogReader &) = delete;

    bool Valid() const { return FValid; }
    int32_t RecordCount() const { return FRecordCount; }
    // 4 once the signature has been read, -1 before.
    qint64 FirstRecordPos() const { return FFirstRecordPos; }
    // The log's length: the file's size when it was scanned; -1 until
    // known.
    qint64 FileSize() const { return FFileSize; }
    // Times of the first and the last record (the moment of opening until
    // the scan has set them).
    TDateTime BeginTime() const { return FBeginTime; }
    TDateTime EndTime() const { return FEndTime; }
    const QString &Title() const { return FTitle; }
    const QString &FileName() const { return FFileName; }

    // The name still leads to the file scanned (same device and inode) and
    // the file is no shorter than it was. A log that another scanner goes
    // on appending to stays connected: only the length it had when scanned
    // is read. Whether those bytes are still the same shows only when they
    // are read again (CheckUnchanged).
    bool SameFile() const;
    // Raises ELogChanged unless SameFile().
    void CheckSameFile() const;
    // Ends a reading begun by ReadFirst: reads what is left of the log's
    // length unparsed (the stray byte after the last record, or the rest of
    // a reading stopped early; all of it when no reading was begun), then
    // raises ELogChanged unless every byte read is what the scan read, by
    // its digest, and SameFile(). A log that is not valid raises as well.
    void CheckUnchanged();

    // The first telegram: positions at the first record and reads it. A log
    // whose signature was never read (the file did not open or lacks it)
    // raises "TLogReader.ReadFirst: log not validated: " + FileName; one
    // that is not SameFile() raises ELogChanged.
    std::unique_ptr<TTelegram> ReadFirst();
    // The next telegram; a short or damaged record raises with its reason
    // ("len <> 13 + 2 * pr.Count" and the like), an unknown type
    // "CreateTelegramByType: unknown telegram type". Nothing
    // past the length scanned is read.
    std::unique_ptr<TTelegram> ReadNext();
    // At most one byte of the length scanned is left.
    bool Eof() const;

private:
    void Scan();
    // Positions at the start of the file for a new reading and reads the
    // signature.
    void BeginReading();

    QFile FFile;
    QString FFileName;
    // The name made absolute when opened, for looking the file up again.
    QString FPath;
    // The file scanned; none when it did not open.
    TFileIdentity FIdentity;
    // Of the log's bytes (FileSize of them), taken by the scan.
    uint64_t FDigest = 0;
    // The reading begun by ReadFirst, until CheckUnchanged.
    std::unique_ptr<TLogBlockReader> FReading;
    QString FTitle;
    int32_t FRecordCount = 0;
    qint64 FFirstRecordPos = -1;
    qint64 FFileSize = -1;
    TDateTime FBeginTime;
    TDateTime FEndTime;
    bool FValid = false;
};
