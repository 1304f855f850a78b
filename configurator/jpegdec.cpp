#include "configurator/jpegdec.h"
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

EJPEG EJPEG::FromCode(int Code)
{
    return EJPEG(QStringLiteral("JPEG error #%1").arg(Code));
}

namespace {
// libjpeg's error exit must not return; it jumps back into DecodeInto, which
// holds no C++ object with a destructor across the jump, and the caller turns
// the code into the exception.
struct TErrorMgr {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

void ErrorExit(j_common_ptr Info)
{
    auto *E = reinterpret_cast<TErrorMgr *>(Info->err);
    std::longjmp(E->Jump, 1);
}

void OutputMessage(j_common_ptr) {}

// The largest picture we accept: far above any logo, far below what would
// exhaust memory on a damaged header.
constexpr JDIMENSION kMaxSide = 8192;

// 0 on success, else libjpeg's message code.
// Image is allocated here once the header is known.
int DecodeInto(const unsigned char *Data, unsigned long Size, QImage *Image)
{
    jpeg_decompress_struct Info;
    TErrorMgr Err;
    Info.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = ErrorExit;
    Err.Pub.output_message = OutputMessage;
    if (setjmp(Err.Jump)) {
        const int Code = Err.Pub.msg_code;
        jpeg_destroy_decompress(&Info);
        return Code;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Data, Size);
    jpeg_read_header(&Info, TRUE);
    Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Info);
    if (Info.output_width == 0 || Info.output_height == 0 || Info.output_width > kMaxSide ||
        Info.output_height > kMaxSide) {
        jpeg_destroy_decompress(&Info);
        return JERR_IMAGE_TOO_BIG;
    }
    if (Info.output_components != 3) {
        jpeg_destroy_decompress(&Info);
        return JERR_CONVERSION_NOTIMPL;
    }
    *Image = QImage(int(Info.output_width), int(Info.output_height), QImage::Format_RGB888);
    if (Image->isNull()) {
        jpeg_destroy_decompress(&Info);
        return JERR_OUT_OF_MEMORY;
    }
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Image->scanLine(int(Info.output_scanline));
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return 0;
}
} // namespace

QImage DecodeJpeg(const QByteArray &Data)
{
    // libjpeg's own answer to an empty source.
    if (Data.isEmpty())
        throw EJPEG::FromCode(JERR_INPUT_EMPTY);
    QImage Image;
    const int Code = DecodeInto(reinterpret_cast<const unsigned char *>(Data.constData()),
                                static_cast<unsigned long>(Data.size()), &Image);
    if (Code != 0)
        throw EJPEG::FromCode(Code);
    return Image;
}
