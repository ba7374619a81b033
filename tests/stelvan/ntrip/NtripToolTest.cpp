// stelvan-ntrip and stelvan-log's stream to a caster, as programs, against
// str2str, the suite's caster and the simulator: corrections byte for byte
// through to a pseudo-terminal, the simulated receiver reaching RTK fixed on
// them, the documented exit codes, and a base's stream arriving at a caster
// while a caster that is not there leaves the files alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "ChildProcess.h"
#include "Rtcm3Frames.h"
#include "Str2StrCaster.h"
#include "TempDir.h"
#include "TestCaster.h"
#include "TestPaths.h"
#include "gridlink/platform/PtyPair.h"
#include "gridlink/platform/SerialPort.h"
#include "rcvsim/Simulator.h"

namespace fs = std::filesystem;

namespace {

std::string capture(const std::string& name) {
  const std::string dir = TestPaths::capturesDir();
  return dir.empty() ? std::string() : readWhole(dir + "/" + name);
}

template <typename Pred>
bool waitFor(Pred pred, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0, comma;
  while ((comma = line.find_first_of(",*", start)) != std::string::npos) {
    f.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  f.push_back(line.substr(start));
  return f;
}

std::string ntripTool() {
  return TestPaths::binDir() + "/stelvan-ntrip";
}

}  // namespace

TEST(StelvanNtrip, Str2StrStreamReachesAPseudoTerminalByteForByte) {
  if (!Str2StrCaster::available()) GTEST_SKIP() << "str2str (Debian rtklib) not installed";
  const std::string bytes = capture("rtcm3.2.log");
  if (bytes.empty()) GTEST_SKIP() << "recorded captures not present";
  TempDir dir;
  Str2StrCaster caster("rover", "pw", "RTCM32");
  ASSERT_TRUE(caster.ready());
  Platform::PtyPair pty;
  ASSERT_TRUE(pty.Open());
  ChildProcess tool({ntripTool(), "--caster", "127.0.0.1:" + std::to_string(caster.port()), "--mount",
                     "RTCM32", "--user", "rover", "--password", "pw", "--ntrip-version", "1", "--to",
                     "COM" + pty.SlavePath() + ":115200", "--status-interval", "1"},
                    dir.str() + "/out", dir.str() + "/err");
  ASSERT_TRUE(
      waitFor([&] { return readWhole(dir.str() + "/err").find("connected to") != std::string::npos; }, 10000))
      << readWhole(dir.str() + "/err");
  ASSERT_TRUE(caster.feed(bytes));
  std::string got;
  char buf[4096];
  waitFor(
      [&] {
        const int n = pty.ReadMaster(buf, sizeof buf, 50);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        return got.size() >= bytes.size();
      },
      10000);
  EXPECT_TRUE(got == bytes) << "received " << got.size() << " of " << bytes.size() << " bytes";
  // The status line counts the frames by type.
  EXPECT_TRUE(waitFor([&] { return readWhole(dir.str() + "/err").find("1077:") != std::string::npos; }, 5000))
      << readWhole(dir.str() + "/err");
  EXPECT_EQ(tool.stop(), 0);
}

TEST(StelvanNtrip, ExitCodesForRefusalsAndBadCommandLines) {
  if (!Str2StrCaster::available()) GTEST_SKIP() << "str2str (Debian rtklib) not installed";
  TempDir dir;
  Str2StrCaster caster("rover", "pw", "RTCM32");
  ASSERT_TRUE(caster.ready());
  const std::string at = "127.0.0.1:" + std::to_string(caster.port());
  ChildProcess badPassword(
      {ntripTool(), "--caster", at, "--mount", "RTCM32", "--user", "rover", "--password", "x", "--to", "-"},
      dir.str() + "/o1", dir.str() + "/e1");
  EXPECT_EQ(badPassword.wait(15000), 1);
  ChildProcess badMount(
      {ntripTool(), "--caster", at, "--mount", "NOPE", "--user", "rover", "--password", "pw", "--to", "-"},
      dir.str() + "/o2", dir.str() + "/e2");
  EXPECT_EQ(badMount.wait(15000), 3);
  EXPECT_NE(readWhole(dir.str() + "/e2").find("its source table lists: RTCM32"), std::string::npos)
      << readWhole(dir.str() + "/e2");
  ChildProcess table({ntripTool(), "--caster", at, "--sourcetable"}, dir.str() + "/o3", dir.str() + "/e3");
  EXPECT_EQ(table.wait(15000), 0);
  EXPECT_NE(readWhole(dir.str() + "/o3").find("RTCM32"), std::string::npos);
  ChildProcess usage({ntripTool(), "--caster", at, "--mount", "RTCM32"}, dir.str() + "/o4",
                     dir.str() + "/e4");
  EXPECT_EQ(usage.wait(5000), 2);
  ChildProcess noDestination(
      {ntripTool(), "--caster", at, "--mount", "RTCM32", "--to", "COM/nonexistent/tty:9600"},
      dir.str() + "/o5", dir.str() + "/e5");
  EXPECT_EQ(noDestination.wait(5000), 4);
}

// A receiver unplugged and plugged in again (its port gone, then back under the same name):
// the corrections meanwhile are dropped and counted, and the port is opened again by itself.
TEST(StelvanNtrip, AReceiverPortThatGoesAwayIsOpenedAgainWhenItIsBack) {
  TempDir dir;
  TestCaster::Options co;
  co.stream = std::string(200, 'c');
  co.repeatMs = 200;
  TestCaster caster(co);
  ASSERT_TRUE(caster.start());
  const fs::path link = dir.path() / "ttyRCV";
  auto plugIn = [&](Platform::PtyPair& pty) {
    ASSERT_TRUE(pty.Open());
    fs::remove(link);
    fs::create_symlink(pty.SlavePath(), link);
  };
  auto readsCorrections = [](Platform::PtyPair& pty) {
    std::size_t got = 0;
    char buf[1024];
    return waitFor(
        [&] {
          const int n = pty.ReadMaster(buf, sizeof buf, 50);
          if (n > 0) got += static_cast<std::size_t>(n);
          return got >= 1000;
        },
        20000);
  };
  const std::string err = dir.str() + "/err";
  auto saidAfter = [&](std::size_t from, const std::string& what) {
    return waitFor([&] { return readWhole(err).find(what, from) != std::string::npos; }, 20000);
  };
  auto first = std::make_unique<Platform::PtyPair>();
  plugIn(*first);
  ChildProcess tool({ntripTool(), "--caster", "127.0.0.1:" + std::to_string(caster.port()), "--mount", "MNT",
                     "--user", "user", "--password", "pass", "--to", "COM" + link.string() + ":115200",
                     "--status-interval", "1"},
                    dir.str() + "/out", err);
  ASSERT_TRUE(readsCorrections(*first)) << readWhole(err);

  first.reset();  // unplugged
  ASSERT_TRUE(saidAfter(0, "they are dropped until it takes them again")) << readWhole(err);
  const std::size_t away = readWhole(err).size();
  Platform::PtyPair second;
  plugIn(second);
  EXPECT_TRUE(readsCorrections(second)) << readWhole(err);
  EXPECT_TRUE(saidAfter(away, "the destination takes corrections again")) << readWhole(err);
  EXPECT_TRUE(saidAfter(away, ", dropped ")) << "the status line counts what was dropped";
  EXPECT_EQ(tool.stop(), 0) << readWhole(err);
}

// Caster -> stelvan-ntrip -> the simulator's port B (on its own serial cable,
// or its TCP port): its GGA goes from standalone through RTK float to RTK
// fixed and names the corrections' age and station.
class PortB : public ::testing::TestWithParam<bool> {};

TEST_P(PortB, SimulatedReceiverReachesRtkFixedOnCasterCorrections) {
  if (!Str2StrCaster::available()) GTEST_SKIP() << "str2str (Debian rtklib) not installed";
  const std::string bytes = capture("pygpsdata-NTRIP-USCL00CHL0.log");  // 1005/1006 and MSM
  if (bytes.empty()) GTEST_SKIP() << "recorded captures not present";
  TempDir dir;
  rcvsim::Options so;
  so.pty = true;
  const bool tcp = GetParam();
  if (tcp)
    so.portBTcp = "127.0.0.1:0";
  else
    so.portB = true;
  rcvsim::Simulator sim(so);
  std::string error;
  ASSERT_TRUE(sim.start(error)) << error;
  const std::string to =
      tcp ? "TCP:127.0.0.1:" + std::to_string(sim.portBTcpPort()) : "COM" + sim.portBPath() + ":115200";
  Str2StrCaster caster("rover", "pw", "NEAR");
  ASSERT_TRUE(caster.ready());
  ChildProcess tool({ntripTool(), "--caster", "127.0.0.1:" + std::to_string(caster.port()), "--mount", "NEAR",
                     "--user", "rover", "--password", "pw", "--to", to},
                    dir.str() + "/out", dir.str() + "/err");
  ASSERT_TRUE(
      waitFor([&] { return readWhole(dir.str() + "/err").find("connected to") != std::string::npos; }, 10000))
      << readWhole(dir.str() + "/err");

  Platform::SerialPort rcv;
  ASSERT_TRUE(rcv.Open(sim.ptyPath()));
  const std::string em = "em,,nmea/GGA:0.5\r\n";
  ASSERT_EQ(rcv.Write(em.data(), em.size(), 1000), static_cast<int>(em.size()));
  std::string text, qualities;
  std::vector<std::string> fixed;
  char buf[1024];
  auto lastFeed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  waitFor(
      [&] {
        // The corrections start once the receiver has shown its standalone solution.
        if (!qualities.empty() &&
            std::chrono::steady_clock::now() - lastFeed >= std::chrono::milliseconds(500)) {
          caster.feed(bytes);  // a base sends its corrections every epoch
          lastFeed = std::chrono::steady_clock::now();
        }
        const int n = rcv.Read(buf, sizeof buf, 50);
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
        std::size_t start, end;
        while ((start = text.find("$GPGGA")) != std::string::npos &&
               (end = text.find('\n', start)) != std::string::npos) {
          const std::vector<std::string> f = fieldsOf(text.substr(start, end - start));
          text.erase(0, end + 1);
          if (f.size() < 15) continue;
          if (qualities.empty() || qualities.back() != f[6][0]) qualities += f[6];
          if (f[6] == "4") fixed = f;
        }
        return !fixed.empty();
      },
      20000);
  EXPECT_EQ(qualities, "154") << "GGA fix qualities seen in turn (1 standalone, 5 float, 4 fixed)";
  ASSERT_FALSE(fixed.empty());
  EXPECT_FALSE(fixed[13].empty()) << "differential age";
  EXPECT_FALSE(fixed[14].empty()) << "reference station";
  EXPECT_EQ(tool.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(SerialAndTcp, PortB, ::testing::Values(false, true));

TEST(StelvanLogNtripOut, BaseStreamReachesTheCasterAndAnAbsentCasterLeavesTheFilesAlone) {
  TempDir dir;
  ScopedConfigHome config;
  rcvsim::Options so;
  so.pty = true;
  rcvsim::Simulator sim(so);
  std::string error;
  ASSERT_TRUE(sim.start(error)) << error;
  TestCaster::Options co;
  co.password = "basepw";
  TestCaster caster(co);
  ASSERT_TRUE(caster.start());
  const std::string bin = TestPaths::binDir();
  struct Run {
    const char* legend;
    std::string url;
    bool casterThere;
  };
  const Run runs[] = {
      {"1.0 SOURCE", "ntrip://:basepw@127.0.0.1:" + std::to_string(caster.port()) + "/MNT", true},
      {"2.0 POST", "ntrip://user:basepw@127.0.0.1:" + std::to_string(caster.port()) + "/MNT", true},
      {"no caster", "ntrip://:basepw@127.0.0.1:1/MNT", false},
  };
  // The 1004 epoch times (ms of the GPS week, 30 bits after type and station) in a directory's
  // files, in order.
  auto loggedEpochs = [](const fs::path& logs) {
    std::vector<std::uint64_t> epochs;
    Ntrip::Rtcm3Frames logged([&](unsigned type, const char* frame, std::size_t) {
      if (type != 1004) return;
      std::uint64_t ms = 0;
      for (int bit = 24; bit < 54; ++bit)
        ms = ms << 1 | ((static_cast<unsigned char>(frame[3 + bit / 8]) >> (7 - bit % 8)) & 1u);
      epochs.push_back(ms);
    });
    for (const auto& e : fs::directory_iterator(logs))
      if (e.path().filename() != "out" && e.path().filename() != "err") {
        const std::string bytes = readWhole(e.path().string());
        logged.Feed(bytes.data(), bytes.size());
      }
    return epochs;
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.legend);
    const fs::path logs = dir.path() / run.legend;
    fs::create_directory(logs);
    const std::size_t pushedBefore = caster.pushed().size();
    std::size_t framed = 0, stations = 0;
    auto countPushed = [&] {
      const std::string pushed = caster.pushed().substr(pushedBefore);
      framed = stations = 0;
      Ntrip::Rtcm3Frames frames([&](unsigned type, const char*, std::size_t n) {
        framed += n;
        stations += type == 1005;
      });
      frames.Feed(pushed.data(), pushed.size());
      return pushed.size();
    };
    ChildProcess logger({bin + "/stelvan-log", "--port", sim.ptyPath(), "--rate", "115200", "--dir",
                         logs.string(), "--period", "3600", "--messages", "PG:1,rtcm3/1005:1,rtcm3/1004:1",
                         "--seconds", "60", "--ntrip-out", run.url, "--ntrip-messages", "rtcm3"},
                        (logs / "out").string(), (logs / "err").string());
    // Runs until the files hold three epochs (and the caster, when there, two stations), however
    // slow the machine is.
    EXPECT_TRUE(waitFor(
        [&] {
          if (loggedEpochs(logs).size() < 3) return false;
          if (!run.casterThere) return true;
          countPushed();
          return stations >= 2;
        },
        30000))
        << readWhole((logs / "err").string());
    ASSERT_EQ(logger.stop(), 0) << readWhole((logs / "err").string());
    // Whatever the caster does, the files hold every 1 Hz epoch from the first to the last.
    const std::vector<std::uint64_t> epochs = loggedEpochs(logs);
    EXPECT_GE(epochs.size(), 3u);
    for (std::size_t i = 1; i < epochs.size(); ++i)
      EXPECT_EQ(epochs[i] - epochs[i - 1], 1000u) << "the files lose nothing when the caster is away";
    if (!run.casterThere) {
      EXPECT_NE(readWhole((logs / "err").string()).find("ntrip-out: cannot connect"), std::string::npos)
          << readWhole((logs / "err").string());
      continue;
    }
    // The caster may still be reading the last bytes the logger sent before it ended.
    std::size_t pushed = 0;
    EXPECT_TRUE(waitFor([&] { return (pushed = countPushed()) == framed; }, 5000))
        << "only whole RTCM 3 frames go to the caster: " << framed << " of " << pushed << " bytes";
    EXPECT_GE(stations, 2u);
  }
}

// --gga-from: the receiver's own position (from its GGA on its link) goes up to the caster.
TEST(StelvanNtrip, UploadsTheReceiversOwnPosition) {
  const std::string bytes = capture("pygpsdata-NTRIP-USCL00CHL0.log");
  if (bytes.empty()) GTEST_SKIP() << "recorded captures not present";
  TempDir dir;
  ScopedConfigHome config;
  rcvsim::Options so;
  so.pty = true;
  so.portB = true;
  so.lat = -33.8688;
  so.lon = 151.2093;
  rcvsim::Simulator sim(so);
  std::string error;
  ASSERT_TRUE(sim.start(error)) << error;
  TestCaster::Options co;
  co.stream = bytes;
  TestCaster caster(co);
  ASSERT_TRUE(caster.start());
  ChildProcess tool({ntripTool(), "--caster", "127.0.0.1:" + std::to_string(caster.port()), "--mount", "MNT",
                     "--user", "user", "--password", "pass", "--gga-from", "COM" + sim.ptyPath() + ":115200",
                     "--gga-interval", "1", "--to", "COM" + sim.portBPath() + ":115200"},
                    dir.str() + "/out", dir.str() + "/err");
  ASSERT_TRUE(waitFor([&] { return caster.ggaLines().size() >= 2; }, 20000)) << readWhole(dir.str() + "/err");
  const std::string gga = caster.ggaLines().back();
  EXPECT_NE(gga.find(",3352."), std::string::npos) << gga;
  EXPECT_NE(gga.find(",S,15112."), std::string::npos) << gga;
  EXPECT_EQ(tool.stop(), 0);
  // The receiver's GGA output is switched off again on the way out.
  const std::vector<std::string> commands = sim.commandsReceived();
  EXPECT_EQ(commands.back(), "dm");
}

// --to RCV: the corrections go through the receiver's own link (the receiver model) between its
// commands: the simulator takes them on the port whose input mode allows it and reaches RTK
// float, while the GGA it sends on that same link goes up to the caster.
TEST(StelvanNtrip, CorrectionsThroughTheReceiversOwnLink) {
  const std::string bytes = capture("pygpsdata-NTRIP-USCL00CHL0.log");
  if (bytes.empty()) GTEST_SKIP() << "recorded captures not present";
  TempDir dir;
  ScopedConfigHome config;
  rcvsim::Options so;
  so.pty = true;
  rcvsim::Simulator sim(so);
  std::string error;
  ASSERT_TRUE(sim.start(error)) << error;
  const std::string rcvString = "COM" + sim.ptyPath() + ":115200";
  {
    // A port that takes commands only would read the corrections as commands: refused at once.
    ChildProcess refused({ntripTool(), "--caster", "127.0.0.1:1", "--mount", "MNT", "--to", "RCV:" + rcvString},
                         dir.str() + "/out", dir.str() + "/err");
    EXPECT_EQ(refused.wait(20000), 4);
    EXPECT_NE(readWhole(dir.str() + "/err").find("input mode is \"cmd\""), std::string::npos)
        << readWhole(dir.str() + "/err");
  }
  {
    Platform::SerialPort rcv;
    ASSERT_TRUE(rcv.Open(sim.ptyPath()));
    const std::string set = "set,/par/dev/ser/a/imode,omni\r\n";
    ASSERT_EQ(rcv.Write(set.data(), set.size(), 1000), static_cast<int>(set.size()));
    std::string got;
    char buf[256];
    ASSERT_TRUE(waitFor(
        [&] {
          const int n = rcv.Read(buf, sizeof buf, 50);
          if (n > 0) got.append(buf, static_cast<std::size_t>(n));
          return got.find("RE") != std::string::npos;
        },
        5000));
  }
  std::size_t frames = 0;
  Ntrip::Rtcm3Frames count([&](unsigned, const char*, std::size_t) { ++frames; });
  count.Feed(bytes.data(), bytes.size());
  TestCaster::Options co;
  co.stream = bytes;
  co.repeatMs = 500;
  TestCaster caster(co);
  ASSERT_TRUE(caster.start());
  ChildProcess tool({ntripTool(), "--caster", "127.0.0.1:" + std::to_string(caster.port()), "--mount", "MNT",
                     "--user", "user", "--password", "pass", "--gga-from", rcvString, "--gga-interval", "1",
                     "--to", "RCV:" + rcvString},
                    dir.str() + "/out", dir.str() + "/err");
  EXPECT_TRUE(waitFor([&] { return sim.correctionFrames() >= 2 * frames; }, 20000))
      << sim.correctionFrames() << " frames; " << readWhole(dir.str() + "/err");
  EXPECT_EQ(sim.solutionWithCorrections(1), 3) << "RTK float on the corrections";
  const std::size_t ggaBefore = caster.ggaLines().size();
  EXPECT_TRUE(waitFor([&] { return caster.ggaLines().size() > ggaBefore; }, 10000))
      << "the receiver's GGA on the same link";
  EXPECT_EQ(tool.stop(), 0) << readWhole(dir.str() + "/err");
  EXPECT_EQ(sim.commandsReceived().back(), "dm");
}
