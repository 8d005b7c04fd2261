// Draws the manual's pictures from the real program: the front panels of
// factory effects as the panel code builds and draws them, and a knob's
// filmstrip as the graphics generator made it. Each picture is written as a
// PNG and as a one-page PDF of the same size (for the typesetter).
//
//   sdx_manual_figures <installation folder> <output folder>
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "panel/PluginEditorView.h"
#include "platform/kit/ScriptedKitHost.h"
#include "services/Installation.h"
#include "services/Preferences.h"

#include <cairo.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A picture also as a one-page PDF of its size, one point per pixel: an RGB
// image (over white where it is transparent), deflated. Written by hand in
// the plainest form, which every PDF reader and the typesetter's picture
// import understand.
bool pngToPdf(const fs::path& png, const fs::path& pdf)
{
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint32_t p;
            std::memcpy(&p, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
            const unsigned a = p >> 24;
            for (int shift : {16, 8, 0}) // premultiplied colour over white
                rgb.push_back(static_cast<unsigned char>(((p >> shift) & 0xFF) + (255 - a)));
        }
    cairo_surface_destroy(image);
    uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto object = [&](const std::string& body)
    {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    const std::string content = "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im1 Do Q";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
           "] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
           std::to_string(packed.size()) + " >>\nstream\n" + std::string(packed.begin(), packed.end()) +
           "\nendstream");
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets)
    {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream file(pdf, std::ios::binary);
    file << out;
    return static_cast<bool>(file);
}

// The front panel of an effect file, as the plug-in window shows it locked.
bool drawPanel(const fs::path& effectFile, const fs::path& png)
{
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "figure", 44100u, nullptr, 0);
    if (!fx->loadFromFile(effectFile.string()))
        return false;
    ScriptedKitHost kit;
    PanelHost host;
    CFrame frame(CRect(0, 0, fx->getPanelWidth(), fx->getPanelHeight()), &kit);
    auto panel = std::make_unique<CPluginEditorView>(&host, &frame);
    panel->rebuild(fx.get());
    frame.setSize(fx->getPanelWidth(), fx->getPanelHeight());
    auto image = ScriptedKitHost::render(frame);
    const bool ok = image->writePng(png.string());
    panel.reset();
    return ok;
}

// Every sixth frame of a knob filmstrip, side by side on white.
bool drawFilmstrip(const fs::path& strip, const fs::path& png)
{
    cairo_surface_t* knob = cairo_image_surface_create_from_png(strip.c_str());
    if (cairo_surface_status(knob) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(knob);
        return false;
    }
    // Frames are square, stacked down or (wide strips) across.
    const int sw = cairo_image_surface_get_width(knob), sh = cairo_image_surface_get_height(knob);
    const bool across = sw > sh;
    const int w = across ? sh : sw;
    const int frames = (across ? sw : sh) / w;
    const int shown = 10, gap = 8;
    cairo_surface_t* out =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, shown * (w + gap) + gap, w + 2 * gap);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int k = 0; k < shown; ++k)
    {
        const int frame = k * (frames - 1) / (shown - 1);
        cairo_save(cr);
        cairo_rectangle(cr, gap + k * (w + gap), gap, w, w);
        cairo_clip(cr);
        const int x = gap + k * (w + gap);
        cairo_set_source_surface(cr, knob, across ? x - frame * w : x, across ? gap : gap - frame * w);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(out, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    cairo_surface_destroy(knob);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: sdx_manual_figures <installation folder> <output folder>\n";
        return 2;
    }
    const fs::path install = argv[1], out = argv[2];
    gInstallDir = install.string();
    registerAllModules();
    fs::create_directories(out);
    struct Panel
    {
        const char* file;
        const char* figure;
    };
    const Panel panels[] = {
        {"Delays/Tempo Echo.pub", "panel-tempo-echo"},
        {"Dynamics/Compressor.pub", "panel-compressor"},
        {"Filters and EQ/Three-Band EQ.pub", "panel-three-band-eq"},
        {"MIDI/Step Filter.pub", "panel-step-filter"},
    };
    bool ok = true;
    for (const Panel& p : panels)
    {
        const fs::path png = out / (std::string(p.figure) + ".png");
        if (!drawPanel(install / "Factory Effects" / p.file, png) ||
            !pngToPdf(png, out / (std::string(p.figure) + ".pdf")))
        {
            std::cerr << "could not draw " << p.file << "\n";
            ok = false;
        }
    }
    const fs::path strip = out / "knob-frames.png";
    if (!drawFilmstrip(install / "Graphics" / "Knobs" / "m-knob-green-060.png", strip) ||
        !pngToPdf(strip, out / "knob-frames.pdf"))
    {
        std::cerr << "could not draw the knob frames\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
