// libjpeg's own verdict on JPEG data, decoded whole as a viewer decodes it: the JPEG picture's tests and
// fuzz targets hold its loading to it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <jpeglib.h>

namespace libjpeg {

struct TError {
    std::string Message;
};

// What libjpeg read of data whose header it read.
struct TDecoded {
    bool Arithmetic = false; // arithmetic coding, which the picture refuses though libjpeg decodes it
    int Components = 0;
    bool Rgb = false;      // three components that libjpeg takes as RGB (from its markers and names)
    bool AdobeRgb = false; // an Adobe marker of transform 0
    std::string Samples;   // the decoded samples, row after row (in the output colour space libjpeg chose)
};

// libjpeg's error for AData, or empty when it decodes AData (with warnings or not); nothing for data whose
// header claims more than AMaxPixels pixels, which is not decoded. ADecoded, when given, receives what was
// read.
inline std::optional<std::string> Verdict(std::string_view AData, uint64_t AMaxPixels = UINT64_MAX,
                                          TDecoded* ADecoded = nullptr)
{
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    Err.error_exit = [](j_common_ptr AInfo) {
        char Message[JMSG_LENGTH_MAX];
        (*AInfo->err->format_message)(AInfo, Message);
        throw TError{Message};
    };
    Err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&Info);
    std::optional<std::string> Result = std::string();
    try {
        jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(AData.data()),
                     static_cast<unsigned long>(AData.size()));
        jpeg_read_header(&Info, TRUE);
        if (ADecoded) {
            ADecoded->Arithmetic = Info.arith_code;
            ADecoded->Components = Info.num_components;
            ADecoded->Rgb = Info.num_components == 3 && Info.jpeg_color_space == JCS_RGB;
            ADecoded->AdobeRgb = Info.saw_Adobe_marker && Info.Adobe_transform == 0;
        }
        if (static_cast<uint64_t>(Info.image_width) * Info.image_height > AMaxPixels) {
            Result.reset();
        } else {
            jpeg_start_decompress(&Info);
            std::string Row(static_cast<size_t>(Info.output_width) * Info.output_components, '\0');
            JSAMPROW Rows[] = {reinterpret_cast<JSAMPROW>(Row.data())};
            while (Info.output_scanline < Info.output_height) {
                jpeg_read_scanlines(&Info, Rows, 1);
                if (ADecoded) ADecoded->Samples += Row;
            }
            jpeg_finish_decompress(&Info);
        }
    } catch (const TError& E) {
        Result = E.Message;
    }
    jpeg_destroy_decompress(&Info);
    return Result;
}

} // namespace libjpeg
