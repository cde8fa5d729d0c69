// Pass kernels measured side by side in one run: each kernel (rows mapped
// through maps::mapRow with its channel table) against a plain memcpy of the
// same rows, and against the literal way (a pixel read and a pixel set through
// the box for every pixel, the map function evaluated for every channel).
//
// Google Benchmark runs every case with repetitions, randomly interleaved;
// the ratios at the end are taken from the medians.

#include "maps/channel_maps.h"
#include "maps/channel_table.h"
#include "maps/logistic_rows.h"
#include "maps/colour.h"
#include "numeric/numeric.h"
#include "forms/picturebox.h"
#include "forms/twips.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

using maps::ChannelOutcome;
using maps::ChannelTable;
using maps::Solution;
using forms::PictureBox;
using numeric::Variant;

namespace {

// The inner area a pass walks; the walk covers one more column and row.
struct Picture {
    const char* name;
    int width;
    int height;
};
constexpr Picture kPictures[] = {{"design", 317, 237}, {"large", 2000, 2000}};

enum class Pass { Logistic, Incursion, Hyperincursion, Reconstruction };
constexpr Pass kPasses[] = {Pass::Logistic, Pass::Incursion, Pass::Hyperincursion, Pass::Reconstruction};

const char* passName(Pass pass)
{
    switch (pass) {
    case Pass::Logistic: return "logistic";
    case Pass::Incursion: return "incursion";
    case Pass::Hyperincursion: return "hyperincursion-1";
    case Pass::Reconstruction: return "reconstruction";
    }
    return "?";
}

// The parameters a user would type: 3.7 for the logistic and incursive maps,
// and the hyperincursive map's 3.7 raised to 4 (its reconstruction uses 4 too).
const float kA = numeric::textToSingle("3.7");
constexpr float kHyperA = 4.0f;

using ChannelMap = std::function<ChannelOutcome(std::int16_t)>;

ChannelMap channelMap(Pass pass)
{
    switch (pass) {
    case Pass::Logistic: {
        const Variant p = Variant::fromSingle(kA);
        return [p](std::int16_t c) { return maps::logisticChannel(p, c); };
    }
    case Pass::Incursion: return [](std::int16_t c) { return maps::incursiveChannel(kA, c); };
    case Pass::Hyperincursion:
        return [](std::int16_t c) { return maps::hyperincursiveChannel(kHyperA, Solution::Lower, c); };
    case Pass::Reconstruction: return [](std::int16_t c) { return maps::incursiveChannel(kHyperA, c); };
    }
    return {};
}

// The design's source picture, tiled to any size.
QImage sourcePicture(int width, int height)
{
    static const QImage design =
        QImage(QStringLiteral(":/pictures/source-400x308.bmp")).convertToFormat(QImage::Format_RGB32);
    QImage out(width, height, QImage::Format_RGB32);
    QPainter painter(&out);
    for (int y = 0; y < height; y += design.height())
        for (int x = 0; x < width; x += design.width())
            painter.drawImage(x, y, design);
    return out;
}

std::span<const std::uint32_t> rowOf(const QImage& image, int row)
{
    if (row >= image.height())
        return {};
    return {reinterpret_cast<const std::uint32_t*>(image.constScanLine(row)), std::size_t(image.width())};
}

std::span<std::uint32_t> rowOf(QImage& image, int row)
{
    if (row >= image.height())
        return {};
    return {reinterpret_cast<std::uint32_t*>(image.scanLine(row)), std::size_t(image.width())};
}

// Everything one pass needs on one picture: its input, the kernel's and the
// literal way's output, and the boxes of the literal way.
struct Case {
    Picture picture;
    Pass pass;
    QImage input;
    QImage kernelOut;
    std::unique_ptr<PictureBox> from;
    std::unique_ptr<PictureBox> to;
};

std::unique_ptr<PictureBox> boxShowing(const QImage& picture, bool drawnOn)
{
    auto box = std::make_unique<PictureBox>();
    constexpr int twips = forms::kTwipsPerPixel;
    box->setOuterGeometry(0, 0, float((picture.width() + 2 * PictureBox::kBorder) * twips),
                          float((picture.height() + 2 * PictureBox::kBorder) * twips));
    box->setPicture(picture);
    box->setAutoRedraw(drawnOn);
    box->setScaleMode(PictureBox::kScalePixels);
    return box;
}

std::map<std::string, std::unique_ptr<Case>>& cases()
{
    static std::map<std::string, std::unique_ptr<Case>> all;
    return all;
}

// --- The three ways of doing one pass -------------------------------------

void copyRows(const QImage& input, QImage& output)
{
    for (int row = 0; row <= input.height(); ++row) {
        const auto source = rowOf(input, row);
        const auto target = rowOf(output, row);
        if (!source.empty())
            std::memcpy(target.data(), source.data(), source.size_bytes());
    }
}

bool kernelRows(const Case& c, const ChannelTable& fixed, maps::LogisticRows* logistic, QImage& output)
{
    const int positions = c.input.width() + 1;
    for (int row = 0; row <= c.input.height(); ++row) {
        const ChannelTable& table = logistic ? logistic->tableForRow() : fixed;
        if (maps::mapRow(table, rowOf(c.input, row), rowOf(output, row), positions).column >= 0)
            return false;
    }
    return true;
}

// One pixel read and one pixel set, each through the box with nothing cached:
// outside the inner area a read gives black and a set is dropped, and every
// set asks for its pixel to be repainted.
std::int32_t readPixel(PictureBox& box, int x, int y)
{
    const auto row = box.shownRow(y);
    return std::size_t(x) < row.size() ? maps::colourFromRgb32(row[std::size_t(x)]) : 0;
}

void setPixel(PictureBox& box, int x, int y, std::int32_t colour)
{
    const auto row = box.drawingRow(y);
    if (std::size_t(x) >= row.size())
        return;
    row[std::size_t(x)] = maps::rgb32FromColour(colour);
    box.update(PictureBox::kBorder + x, PictureBox::kBorder + y, 1, 1);
}

// Pixel by pixel, as the walk reads: 16-bit counters, both bounds inclusive,
// the column bound read again for every row.
bool literalPass(PictureBox& from, PictureBox& to, const ChannelMap& map)
{
    const std::int16_t lastRow = numeric::nearestInt16(from.innerHeight());
    for (std::int16_t y = 0; y <= lastRow; numeric::incrementInt16(y)) {
        const std::int16_t lastColumn = numeric::nearestInt16(from.innerWidth());
        for (std::int16_t x = 0;; numeric::incrementInt16(x)) {
            const maps::Channels in = maps::splitColour(readPixel(from, x, y));
            const ChannelOutcome r = map(in.red);
            const ChannelOutcome g = map(in.green);
            const ChannelOutcome b = map(in.blue);
            if (r.failed() || g.failed() || b.failed())
                return false;
            setPixel(to, x, y, maps::packColour(r.value, g.value, b.value));
            if (x == lastColumn)
                break;
        }
    }
    return true;
}

// --- Benchmarks -------------------------------------------------------------

std::string caseKey(const Picture& picture, Pass pass) { return std::string(picture.name) + "/" + passName(pass); }

void registerPicture(const Picture& picture)
{
    const QImage source = sourcePicture(picture.width, picture.height);
    const double pixels = double(picture.width) * picture.height;

    benchmark::RegisterBenchmark((std::string("copy/") + picture.name).c_str(), [source](benchmark::State& state) {
        QImage out(source.size(), QImage::Format_RGB32);
        for (auto _ : state) {
            copyRows(source, out);
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMicrosecond);

    for (Pass pass : kPasses) {
        auto c = std::make_unique<Case>();
        c->picture = picture;
        c->pass = pass;
        if (pass == Pass::Reconstruction) {
            // The reconstruction reads what the hyperincursive pass drew.
            ChannelTable hyper;
            hyper.fill(channelMap(Pass::Hyperincursion), "hyperincursion");
            c->input = QImage(source.size(), QImage::Format_RGB32);
            for (int row = 0; row < source.height(); ++row)
                maps::mapRow(hyper, rowOf(source, row), rowOf(c->input, row), source.width());
        } else {
            c->input = source;
        }
        c->kernelOut = QImage(source.size(), QImage::Format_RGB32);
        c->from = boxShowing(c->input, pass == Pass::Reconstruction);
        if (pass == Pass::Reconstruction) // its source box is drawn on, as PicTo(2) is
            c->from->drawingRow(0);
        c->to = boxShowing(source, true);
        Case* raw = c.get();
        const std::string key = caseKey(picture, pass);
        cases()[key] = std::move(c);

        benchmark::RegisterBenchmark(("kernel/" + key).c_str(), [raw](benchmark::State& state) {
            ChannelTable fixed;
            fixed.fill(channelMap(raw->pass), passName(raw->pass));
            const Variant param = Variant::fromSingle(kA);
            maps::LogisticRows logistic(param);
            maps::LogisticRows* perRow = raw->pass == Pass::Logistic ? &logistic : nullptr;
            for (auto _ : state) {
                if (!kernelRows(*raw, fixed, perRow, raw->kernelOut))
                    state.SkipWithError("the kernel failed");
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMicrosecond);

        auto* literal = benchmark::RegisterBenchmark(("literal/" + key).c_str(), [raw](benchmark::State& state) {
            const ChannelMap map = channelMap(raw->pass);
            for (auto _ : state)
                if (!literalPass(*raw->from, *raw->to, map))
                    state.SkipWithError("the literal pass failed");
        });
        literal->Unit(benchmark::kMillisecond);
        if (pixels > 1e6)
            literal->MinTime(0.05); // one or two walks of 4 million pixels are plenty
    }
}

// Before timing anything: the kernel and the literal way must give the very
// same pixels, or the ratios compare different work.
bool checkSameResults()
{
    bool all = true;
    for (auto& [key, c] : cases()) {
        if (c->picture.width > 1000)
            continue; // the design picture covers every pass's table; the large walk takes seconds
        ChannelTable fixed;
        fixed.fill(channelMap(c->pass), passName(c->pass));
        const Variant param = Variant::fromSingle(kA);
        maps::LogisticRows logistic(param);
        const bool kernelOk = kernelRows(*c, fixed, c->pass == Pass::Logistic ? &logistic : nullptr, c->kernelOut);
        const bool literalOk = literalPass(*c->from, *c->to, channelMap(c->pass));
        const bool same = kernelOk && literalOk && c->to->image() == c->kernelOut;
        std::printf("same pixels, kernel and literal way, %-28s %s\n", key.c_str(), same ? "yes" : "NO");
        all = all && same;
    }
    return all;
}

// --- The ratios, from the medians ------------------------------------------

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single)
                seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() * unitSeconds(run.time_unit);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nPass kernels (median of the repetitions; goal: literal/kernel >= 20, kernel/copy for reference)\n");
        std::printf("%-8s %-18s %9s %10s %12s %12s %15s\n", "picture", "pass", "copy us", "kernel us", "literal us",
                    "kernel/copy", "literal/kernel");
        for (const Picture& picture : kPictures) {
            const double copy = find(std::string("copy/") + picture.name);
            for (Pass pass : kPasses) {
                const std::string key = caseKey(picture, pass);
                const double kernel = find("kernel/" + key);
                const double literal = find("literal/" + key);
                const double fromLiteral = literal / kernel;
                std::printf("%-8s %-18s %9.1f %10.1f %12.1f %11.2fx %14.0fx%s\n", picture.name, passName(pass),
                            copy * 1e6, kernel * 1e6, literal * 1e6, kernel / copy, fromLiteral,
                            fromLiteral >= 20 ? " " : "!");
                allMet_ = allMet_ && fromLiteral >= 20;
            }
        }
        std::printf("pass kernel goal: %s\n", allMet_ ? "met" : "NOT met (marked !)");
    }

private:
    static double unitSeconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kSecond: return 1.0;
        }
        return 1.0;
    }
    double find(const std::string& name) const
    {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    }

    std::map<std::string, double> seconds_;
    bool allMet_ = true;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Defaults that make the ratios steady; any --benchmark_* flag given wins.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.1";
    std::vector<char*> defaults{reps.data(), interleave.data(), aggregates.data(), minTime.data()};
    args.insert(args.begin() + 1, defaults.begin(), defaults.end());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    for (const Picture& picture : kPictures)
        registerPicture(picture);
    const bool same = checkSameResults();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return same ? 0 : 1;
}
