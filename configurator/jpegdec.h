#pragma once
// The JPEG decoder for the pictures stored with the main window (the maker's
// logo). A damaged image raises EJPEG with libjpeg's message number.
#include "common/exceptions.h"
#include <QByteArray>
#include <QImage>

// "JPEG error #%d"
class EJPEG : public Exception {
public:
    using Exception::Exception;
    static EJPEG FromCode(int Code);
};

// Decodes a whole JPEG image held in memory into an RGB image. Grey images
// come back as RGB too. Never reads outside Data.
QImage DecodeJpeg(const QByteArray &Data);
