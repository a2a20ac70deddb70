// The plot as a person sees it: svjob draws a small job, headless Chromium
// renders the SVG to a PNG, and the pixels are checked where the points,
// the section and its band must be and where nothing may be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "svjob/svg_plot.h"
#include "tests/support/job_fixture.h"
#include "tests/svjob/svjob_fixture.h"

extern char** environ;

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb parseColour(const std::string& hex) {
    return {std::stoi(hex.substr(1, 2), nullptr, 16), std::stoi(hex.substr(3, 2), nullptr, 16),
            std::stoi(hex.substr(5, 2), nullptr, 16)};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
    bool white(int x, int y) const { return near(at(x, y), {255, 255, 255}, 3); }
};

bool readPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// Runs Chromium on the SVG and waits for it to end: the screenshot is
// written before it exits, so no timing is involved.
int renderWithChromium(const std::string& svg, const std::string& png, int width, int height,
                       const std::string& folder) {
    std::vector<std::string> words = {
        "chromium",
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--hide-scrollbars",
        "--force-device-scale-factor=1",
        "--no-first-run",
        "--user-data-dir=" + folder + "/profile",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "--screenshot=" + png,
        "file://" + svg,
    };
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Its own home and temporary folder, so runs side by side share nothing.
    setenv("HOME", folder.c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder + "/chromium.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "chromium", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The centre of the pixels of one colour in a square around (x, y).
bool blobCentre(const Image& image, Rgb colour, double x, double y, int reach, double& cx,
                double& cy) {
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int py = static_cast<int>(y) - reach; py <= static_cast<int>(y) + reach; ++py) {
        for (int px = static_cast<int>(x) - reach; px <= static_cast<int>(x) + reach; ++px) {
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
            if (!near(image.at(px, py), colour, 24)) continue;
            sumX += px + 0.5;
            sumY += py + 0.5;
            ++count;
        }
    }
    if (count < 9) return false;  // a dot of 5 pixels across covers about 20
    cx = sumX / count;
    cy = sumY / count;
    return true;
}

class PlotRender : public testjob::JobDirTest {};

TEST_F(PlotRender, PointsSectionAndBandAppearWhereTheyLieAndNothingElse) {
    // Road 1: a skew section 101-102-103 across x = 20 at chainage 40 with a
    // band of 2; road 2: an L of three points, 10 units apart east and north.
    const std::vector<testjob::PointSpec> points = {
        {101, 20, 16, 1, 0, 0}, {102, 20, 0, 1, 0, 0}, {103, 20, -16, 1, 0, 0},
        {201, 80, 0, 2, 0, 0},  {202, 90, 0, 2, 0, 0}, {203, 80, 10, 2, 0, 0},
    };
    svjobtest::writeJob(points);
    svjobtest::writeSkewTable("skew1", {{40, 101, 102, 103, 2}});
    svjobtest::Outcome plotted = svjobtest::callSvjob({"plot", "--skew", "skew1", "-o", "job.svg"});
    ASSERT_EQ(plotted.status, 0) << plotted.err;

    svjob::PlotInput input;
    for (const auto& p : points) input.points.push_back({p.x, p.y, p.roadNo});
    input.sections.push_back({40, 20, 16, 20, 0, 20, -16, 2});
    const svjob::PlotFrame frame = svjob::plotFrame(input);

    const std::string png = dir.file("job.png");
    const int width = static_cast<int>(frame.width), height = static_cast<int>(frame.height);
    ASSERT_EQ(renderWithChromium(dir.file("job.svg"), png, width, height, dir.path()), 0)
        << "chromium (scripts/test installs it) failed:\n"
        << testjob::readFile(dir.file("chromium.log"));
    Image image;
    ASSERT_TRUE(readPng(png, image)) << testjob::readFile(dir.file("chromium.log"));
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);

    // Every point a dot of its road's colour, centred where it lies.
    const Rgb road1 = parseColour(svjob::roadColour(0)), road2 = parseColour(svjob::roadColour(1));
    std::vector<std::pair<double, double>> centres;
    for (const auto& p : points) {
        double cx = 0, cy = 0;
        ASSERT_TRUE(blobCentre(image, p.roadNo == 1 ? road1 : road2, frame.pixelX(p.x),
                               frame.pixelY(p.y), 6, cx, cy))
            << "no dot of point " << p.pointNo;
        EXPECT_NEAR(cx, frame.pixelX(p.x), 1.0) << p.pointNo;
        EXPECT_NEAR(cy, frame.pixelY(p.y), 1.0) << p.pointNo;
        centres.push_back({cx, cy});
    }
    // As seen: north is up, and 10 units east are as long as 10 units north.
    ASSERT_EQ(centres.size(), 6u);
    const auto [x201, y201] = centres[3];
    const auto [x202, y202] = centres[4];
    const auto [x203, y203] = centres[5];
    EXPECT_LT(y203, y201 - 20);
    EXPECT_NEAR(x203, x201, 1.0);
    EXPECT_NEAR(y202, y201, 1.0);
    EXPECT_NEAR(x202 - x201, y201 - y203, 1.0);
    EXPECT_LT(centres[0].second, centres[2].second);  // 101 (north) above 103

    // The section line between its points: dark.
    const double lineX = frame.pixelX(20);
    for (double y : {8.0, -8.0}) {
        int darkest = 255;
        for (int dx = -1; dx <= 1; ++dx) {
            darkest = std::min(
                darkest,
                image.at(static_cast<int>(lineX) + dx, static_cast<int>(frame.pixelY(y))).g);
        }
        EXPECT_LT(darkest, 120) << "no section line at y " << y;
    }
    // Its band: translucent orange on white one unit beside the line, white
    // beyond the band's width of 2.
    const Rgb band = {255, 220, 178};
    for (double x : {19.0, 21.0}) {
        EXPECT_TRUE(
            near(image.at(static_cast<int>(frame.pixelX(x)), static_cast<int>(frame.pixelY(-8))),
                 band, 14))
            << "no band at x " << x;
    }
    for (double x : {17.0, 23.0}) {
        EXPECT_TRUE(
            image.white(static_cast<int>(frame.pixelX(x)), static_cast<int>(frame.pixelY(-8))))
            << "something beyond the band at x " << x;
    }

    // Its chainage as a label just above and right of its left point.
    int labelInk = 0;
    for (int y = static_cast<int>(frame.pixelY(16)) - 18; y < static_cast<int>(frame.pixelY(16));
         ++y) {
        for (int x = static_cast<int>(lineX) + 4; x < static_cast<int>(lineX) + 50; ++x) {
            labelInk += image.at(x, y).g < 128;
        }
    }
    EXPECT_GT(labelInk, 10) << "no chainage label";

    // Nowhere between the section and road 2, and nowhere north of road 2,
    // is there anything (the axes lie outside these places).
    for (double x = 30; x <= 70; x += 0.5) {
        for (double y = -17; y <= 19; y += 0.5) {
            ASSERT_TRUE(
                image.white(static_cast<int>(frame.pixelX(x)), static_cast<int>(frame.pixelY(y))))
                << "a mark at " << x << ", " << y;
        }
    }
    for (double x = 75; x <= 95; x += 0.5) {
        ASSERT_TRUE(
            image.white(static_cast<int>(frame.pixelX(x)), static_cast<int>(frame.pixelY(15))))
            << "a mark at " << x << ", 15";
    }

    // The legend shows both roads' colours right of the plot.
    int legend1 = 0, legend2 = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = static_cast<int>(frame.plotRight) + 5; x < image.width; ++x) {
            legend1 += near(image.at(x, y), road1, 10);
            legend2 += near(image.at(x, y), road2, 10);
        }
    }
    EXPECT_GT(legend1, 50);
    EXPECT_GT(legend2, 50);
}

}  // namespace
