// sdx-vsthost: loads a VST 2.4 plug-in file, tells what it is, and
// optionally runs an impulse through it.
//
//   sdx-vsthost [options] plugin.so
//     --entry auto|VSTPluginMain|main   which exported entry to use (auto)
//     --rate HZ                         sample rate (44100)
//     --block N                         largest block (512)
//     --set INDEX=VALUE                 set a parameter (normalised) before running
//     --program N                       choose a program before running
//     --impulse FRAMES                  run a unit impulse through every input
//     --raw-out FILE                    write the impulse response (float32, interleaved)
//     --strict-buffers                  run the impulse with buffers of its own for every call,
//                                       apart and in place, guarded, and freed after the next
//                                       call; report any write outside the call's frames
//                                       (and fail on a text or pin record written past its end,
//                                       which is always reported)
//     --tempo BPM --ppq POS             transport the host reports
#include "tests/vsthost/host/VstHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Prints the synopsis to stderr and returns 2. This is the exit status main gives for every
// malformed command line: an unknown option, an option missing its value, a --set without '=', no
// plug-in path, or a rate, block or impulse that fails the checks after parsing.
int usage()
{
    std::fprintf(stderr, "usage: sdx-vsthost [--entry auto|VSTPluginMain|main] [--rate HZ] [--block N]\n"
                         "                   [--set INDEX=VALUE]... [--program N] [--impulse FRAMES]\n"
                         "                   [--raw-out FILE] [--tempo BPM] [--ppq POS] [--strict-buffers]\n"
                         "                   plugin.so\n");
    return 2;
}

// Renders a 32-bit id as four characters, most significant byte first, and puts '.' for any byte
// outside printable ASCII 32..126. For example, 0x41420A43 gives "AB.C". Its output is printed
// beside the hex unique id.
std::string fourChars(int32_t id)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        // The id is cast to unsigned before shifting, so a negative id is shifted as plain bits
        // and each byte is masked out cleanly.
        const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xff);
        s += (c >= 32 && c < 127) ? c : '.';
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // These defaults hold when an option is absent. Program -1 means no program is chosen, impulse
    // 0 means nothing is processed, and status is the exit code, which only a strict-mode fault
    // raises to 1.
    VstEntryChoice entry = VstEntryChoice::Standard;
    double rate = 44100.0;
    int block = 512;
    long impulse = 0;
    int program = -1;
    double tempo = 120.0;
    double ppq = 0.0;
    std::string rawOut;
    std::string path;
    bool strict = false;
    int status = 0;
    std::vector<std::pair<int, float>> sets;

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Consumes the next argument and returns it, or returns null when the option is the last
        // argument. A null makes that option's test false, so it falls through to the final else
        // and to usage.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        // Any --entry value other than "main" or "VSTPluginMain" selects Standard, and that
        // includes "auto" and misspellings.
        if (a == "--entry" && (v = next()))
        {
            const std::string e = v;
            entry = e == "main"            ? VstEntryChoice::MainOnly
                    : e == "VSTPluginMain" ? VstEntryChoice::VstPluginMainOnly
                                           : VstEntryChoice::Standard;
        }
        else if (a == "--rate" && (v = next()))
            rate = std::strtod(v, nullptr);
        else if (a == "--block" && (v = next()))
            block = std::atoi(v);
        else if (a == "--impulse" && (v = next()))
            impulse = std::strtol(v, nullptr, 10);
        else if (a == "--program" && (v = next()))
            program = std::atoi(v);
        else if (a == "--raw-out" && (v = next()))
            rawOut = v;
        else if (a == "--tempo" && (v = next()))
            tempo = std::strtod(v, nullptr);
        else if (a == "--ppq" && (v = next()))
            ppq = std::strtod(v, nullptr);
        else if (a == "--strict-buffers")
            strict = true;
        else if (a == "--set" && (v = next()))
        {
            // For "--set 3=0.25", atoi reads the index and stops at '=', and strtof reads the
            // value after it. An index with no digits reads as 0.
            const char* eq = std::strchr(v, '=');
            if (!eq)
                return usage();
            sets.emplace_back(std::atoi(v), std::strtof(eq + 1, nullptr));
        }
        else if (!a.empty() && a[0] != '-' && path.empty())
            path = a;
        else
            return usage();
    }
    // Values are checked only after all arguments are parsed. A non-numeric --rate or --block
    // reads as 0 and is rejected here, while a negative --program is accepted and simply means
    // none.
    if (path.empty() || rate <= 0.0 || block <= 0 || impulse < 0)
        return usage();

    std::string error;
    auto host = VstTestHost::load(path, &error, entry);
    if (!host)
    {
        std::fprintf(stderr, "sdx-vsthost: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // Rate, block size and transport are set before startUp, so they are already in place when the
    // plug-in is started.
    host->sampleRate = rate;
    host->blockSize = block;
    host->setTransport(0.0, ppq, tempo);
    host->startUp();

    std::printf("entry: %s\n", host->entryName().c_str());
    std::printf("effect: %s\nvendor: %s\nproduct: %s\nvendor version: %d\n", host->effectName().c_str(),
                host->vendorString().c_str(), host->productString().c_str(), host->vendorVersion());
    std::printf("unique id: 0x%08x '%s'\nversion: %d\nflags: 0x%x\ncategory: %d\nvst version: %d\n",
                static_cast<unsigned>(host->uniqueId()), fourChars(host->uniqueId()).c_str(),
                host->effect()->version, host->flags(), host->plugCategory(), host->vstVersion());
    std::printf("inputs: %d\noutputs: %d\nlatency: %d\n", host->numInputs(), host->numOutputs(),
                host->initialDelay());
    // Each string in this fixed list is put to the plug-in, and its answer is printed as a long.
    for (const char* c : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                          "receiveVstTimeInfo", "bypass", "2in2out", "1in1out"})
        std::printf("canDo %s: %ld\n", c, static_cast<long>(host->canDo(c)));
    std::printf("parameters: %d\n", host->numParams());
    for (int i = 0; i < host->numParams(); ++i)
        std::printf("  %d: %s = %s %s (%g)\n", i, host->paramName(i).c_str(), host->paramDisplay(i).c_str(),
                    host->paramLabel(i).c_str(), static_cast<double>(host->getParameter(i)));
    std::printf("programs: %d\n", host->numPrograms());
    for (int i = 0; i < host->numPrograms(); ++i)
    {
        std::string name;
        // Only programs whose name the query reports are printed, each with its own index, so
        // skipped programs show as gaps.
        if (host->programNameIndexed(i, name))
            std::printf("  %d: %s\n", i, name.c_str());
    }
    std::printf("chunk bytes: %zu\n", host->getChunk().size());
    for (bool input : {true, false})
        for (int i = 0; i < (input ? host->numInputs() : host->numOutputs()); ++i)
        {
            vst::VstPinProperties pin{};
            if (host->pinProperties(input, i, pin))
                std::printf("%s pin %d: %s\n", input ? "input" : "output", i, pin.label);
        }
    // Lists the overruns recorded during the text and pin queries above. With --strict-buffers,
    // any overrun sets exit status 1 even when no impulse is run.
    std::printf("fields written past their end: %zu\n", host->fieldOverruns.size());
    for (const std::string& f : host->fieldOverruns)
        std::printf("  %s\n", f.c_str());
    if (strict && !host->fieldOverruns.empty())
        status = 1;

    // The program is chosen before the --set values, so those values are applied on top of
    // whatever the program sets.
    if (program >= 0)
        host->setProgram(program);
    for (const auto& [index, value] : sets)
        host->setParameter(index, value);

    if (impulse > 0)
    {
        // Builds one buffer per input, each impulse frames long, with 1.0 at frame 0 and zeros
        // after it. A plug-in with no inputs gets an empty list.
        std::vector<std::vector<float>> in(static_cast<size_t>(host->numInputs()),
                                           std::vector<float>(static_cast<size_t>(impulse), 0.0f));
        for (auto& ch : in)
            ch[0] = 1.0f;
        host->advanceTransport = true;
        // The output of this plain run is the only one used by the statistics and the raw file.
        // The strict runs that follow only count faults.
        const auto out = host->run(in, {block});
        // Makes two strict passes, first with separate buffers, then in place. A fault in either
        // pass sets status 1, but the program goes on to print the report.
        if (strict)
            for (bool inPlace : {false, true})
            {
                VstBufferFaults faults;
                host->runStrict(in, {block}, inPlace, faults);
                std::printf(
                    "strict buffers %s: outside the frames %ld, into the inputs %ld, after return %ld\n",
                    inPlace ? "in place" : "apart", faults.outsideFrames, faults.intoInputs,
                    faults.afterReturn);
                for (const std::string& f : faults.first)
                    std::printf("  %s\n", f.c_str());
                if (faults.any())
                    status = 1;
            }
        // Prints per-output statistics: the index of the first non-zero sample (-1 if all are
        // zero), the peak absolute value, and the sum of squares. For samples 0, 0.5, -1 this
        // gives first 1, peak 1 and energy 1.25.
        for (size_t c = 0; c < out.size(); ++c)
        {
            double energy = 0.0;
            float peak = 0.0f;
            long first = -1;
            for (size_t i = 0; i < out[c].size(); ++i)
            {
                const float s = out[c][i];
                energy += static_cast<double>(s) * s;
                peak = std::max(peak, std::fabs(s));
                if (first < 0 && s != 0.0f)
                    first = static_cast<long>(i);
            }
            std::printf("output %zu: first non-zero %ld, peak %.6f, energy %.6f\n", c, first,
                        static_cast<double>(peak), energy);
        }
        if (!rawOut.empty())
        {
            // If the file cannot be opened, main returns 1 at once, before the stopProcess,
            // suspend and close calls below.
            FILE* f = std::fopen(rawOut.c_str(), "wb");
            if (!f)
            {
                std::fprintf(stderr, "sdx-vsthost: cannot write %s\n", rawOut.c_str());
                return 1;
            }
            // Writes frame by frame, one float per output in channel order. With two outputs the
            // file reads o0[0] o1[0] o0[1] o1[1] and so on.
            for (size_t i = 0; i < static_cast<size_t>(impulse); ++i)
                for (const auto& ch : out)
                    std::fwrite(&ch[i], sizeof(float), 1, f);
            std::fclose(f);
        }
    }
    // The shutdown calls run in this order whether or not an impulse was processed.
    host->stopProcess();
    host->suspend();
    host->close();
    return status;
}
