// The decoder of received CW on synthetic receiver audio: a keyed tone with noise and fading,
// read back to the exact text, and noise alone read as nothing.
#include "engine/decode/BandDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/gen/ErrorRate.h"
#include "bench/gen/FistGenerator.h"
#include "bench/gen/SoundChannel.h"
#include "bench/gen/Symbols.h"

namespace cwt {
namespace {

using decode::BandDecoder;
using decode::BandDecoderSettings;
using decode::DecodedChar;
using testgen::ChannelSettings;
using testgen::KeyingOptions;
using testgen::KeyingStyle;

KeyingOptions Keyed(double wpm, KeyingStyle style = KeyingStyle::Computer, uint64_t seed = 1) {
    KeyingOptions o;
    o.style = style;
    o.wpm = wpm;
    o.seed = seed;
    return o;
}

ChannelSettings Channel(std::optional<double> snrDb500, int rateHz = 8000, double pitchHz = 700) {
    ChannelSettings c;
    c.sampleRateHz = rateHz;
    c.snrDb500 = snrDb500;
    c.pitchHz = pitchHz;
    c.tailMs = 1500;
    return c;
}

struct Decoded {
    std::vector<DecodedChar> characters;
    std::string text;
};

Decoded Decode(const std::vector<float>& audio, int rateHz,
               const BandDecoderSettings& settings = {}, size_t chunk = 800) {
    BandDecoder decoder(rateHz, settings);
    Decoded d;
    const auto take = [&] {
        for (DecodedChar& c : decoder.takeCharacters()) d.characters.push_back(std::move(c));
    };
    for (size_t i = 0; i < audio.size(); i += chunk) {
        decoder.push({audio.data() + i, std::min(chunk, audio.size() - i)});
        take();
    }
    decoder.finish();
    take();
    d.text = testgen::DecodedText(d.characters);
    return d;
}

Decoded KeyAndDecode(const std::string& text, const KeyingOptions& keying,
                     const ChannelSettings& channel, const BandDecoderSettings& settings = {}) {
    return Decode(testgen::RenderChannel(testgen::KeyText(text, keying).stretches, channel),
                  channel.sampleRateHz, settings);
}

const std::string kQso =
    "CQ CQ DE HL1ABC HL1ABC K DL2XYZ DE HL1ABC GM OM TNX FER CALL UR RST 579 579 NAME KIM "
    "QTH SEOUL HW? [AR] DL2XYZ DE HL1ABC [KN]";

const std::string kCall = "CQ CQ DE HL1ABC HL1ABC K";
constexpr uint64_t kFastFadingSittings = 12;

// Without blanks: a paddle's letter and word gaps overlap now and then, and the timing stage
// reads them as it would from the key itself.
std::u16string Letters(const std::string& text) {
    std::u16string letters = testgen::Symbols(text);
    std::erase(letters, u' ');
    return letters;
}

TEST(BandDecoder, ReadsACleanSignalAtCommonRatesToTheExactText) {
    EXPECT_EQ(KeyAndDecode(kQso, Keyed(20), Channel(std::nullopt)).text, kQso);
    for (int rate : {11025, 44100, 48000}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(KeyAndDecode(kCall, Keyed(20), Channel(std::nullopt, rate)).text, kCall);
    }
}

TEST(BandDecoder, GivesEachCharacterItsTimesAndAConfidence) {
    const Decoded d = KeyAndDecode("PARIS PARIS", Keyed(20), Channel(30));
    ASSERT_EQ(d.text, "PARIS PARIS");
    // The first P starts after the channel's 500 ms of lead-in; a dot is 60 ms at 20 WPM.
    EXPECT_NEAR(d.characters.front().startMs, 500, 10);
    EXPECT_NEAR(d.characters.front().endMs - d.characters.front().startMs, 11 * 60, 25);
    for (size_t i = 1; i < d.characters.size(); ++i)
        EXPECT_GT(d.characters[i].startMs, d.characters[i - 1].endMs);
    for (const DecodedChar& c : d.characters) EXPECT_GT(c.confidence, 0.5) << c.text;
}

TEST(BandDecoder, ReadsNoisySignalsExactly) {
    // Key-on SNR in 500 Hz; a paddle's spread of element lengths.
    for (double snr : {10.0, 4.0}) {
        SCOPED_TRACE(snr);
        const Decoded d = KeyAndDecode(kQso, Keyed(20, KeyingStyle::Paddle, 3), Channel(snr));
        EXPECT_EQ(Letters(d.text), Letters(kQso)) << d.text;
    }
}

// The weakest and the strongest of the keyed marks as the channel's fading leaves them, in dB of
// the unfaded tone's power: measured on the channel without noise, whose fading is the same
// (it is drawn before the noise).
std::pair<double, double> FadedMarkLevels(const std::vector<decode::KeyStretch>& keying,
                                          ChannelSettings channel) {
    channel.snrDb500.reset();
    const std::vector<float> audio = testgen::RenderChannel(keying, channel);
    const double perMs = channel.sampleRateHz / 1000.0;
    const double tonePower = channel.amplitude * channel.amplitude / 2;
    double weakest = 1e9, strongest = -1e9;
    for (const auto& stretch : keying) {
        if (!stretch.mark) continue;
        const auto from = static_cast<size_t>((channel.leadMs + stretch.startMs) * perMs);
        const auto to = static_cast<size_t>(
            (channel.leadMs + stretch.startMs + stretch.lengthMs) * perMs);
        double energy = 0;
        for (size_t n = from; n < to; ++n) energy += double(audio[n]) * audio[n];
        const double db = 10 * std::log10(energy / static_cast<double>(to - from) / tonePower);
        weakest = std::min(weakest, db);
        strongest = std::max(strongest, db);
    }
    return {weakest, strongest};
}

TEST(BandDecoder, ReadsThroughSlowFadingWhileTheMarksStayOverTheNoise) {
    // 0.1 Hz of Doppler spread at +20 dB: the level wanders by 19 to 25 dB over the QSO.
    // Where it keeps every mark at +2 dB or more over the noise (where steady signals read
    // 0.2 % CER), the text must come exactly; a deeper fade takes a mark to -3 dB and below,
    // where one character in seven is lost (the table's fading rows count those).
    const auto keying = testgen::KeyText(kQso, Keyed(20)).stretches;
    int read = 0;
    for (uint64_t seed = 1; seed <= 14; ++seed) {
        ChannelSettings channel = Channel(20);
        channel.dopplerHz = 0.1;
        channel.seed = seed;
        const auto [weakest, strongest] = FadedMarkLevels(keying, channel);
        if (*channel.snrDb500 + weakest < 2.0) continue;
        SCOPED_TRACE(seed);
        EXPECT_GT(strongest - weakest, 15.0);
        EXPECT_EQ(Decode(testgen::RenderChannel(keying, channel), channel.sampleRateHz).text,
                  kQso);
        ++read;
    }
    EXPECT_GE(read, 4);
}

TEST(BandDecoder, ReadsThroughFastFading) {
    // 1 Hz of Doppler spread: the level changes several-fold within a letter, and a fade's
    // null passing through a dash takes its middle away and turns its phase. These seeds each
    // once read a dash as two dots or lost a faded mark's level. The letters must come exactly;
    // seed 24's fist leaves a letter gap of 3.7 dots within HL1ABC, which the timing stage reads
    // as a word gap from the keyed stretches themselves.
    for (uint64_t seed : {8, 24, 38, 39}) {
        SCOPED_TRACE(seed);
        ChannelSettings channel = Channel(20);
        channel.dopplerHz = 1.0;
        channel.seed = seed;
        const Decoded d = KeyAndDecode(kCall, Keyed(20, KeyingStyle::Paddle, seed), channel);
        EXPECT_EQ(Letters(d.text), Letters(kCall)) << d.text;
    }
}

TEST(BandDecoder, ReadsMostOfAFastFadingSignal) {
    // 1 Hz of Doppler spread at +13.8 dB in 500 Hz (+6 dB in 3 kHz): a fade's null passes
    // through a mark wherever it falls, the gain falling along a straight line to nothing and
    // rising again with its phase turned. Taken for two halves of a gain each, a dash with its
    // null off the middle was read as two dots, or its letter as two letters. The tally is over
    // all the seeds, each a sitting of its own and a fading of its own.
    testgen::ErrorTally tally;
    for (uint64_t seed = 1; seed <= kFastFadingSittings; ++seed) {
        ChannelSettings channel = Channel(13.8);
        channel.dopplerHz = 1.0;
        channel.seed = seed;
        const Decoded d = KeyAndDecode(kQso, Keyed(20, KeyingStyle::Paddle, seed), channel);
        tally.add(testgen::CharacterErrors(testgen::Symbols(kQso), testgen::Symbols(d.text)));
    }
    // 45 errors in 1,104 characters; 108 with the halves alone.
    EXPECT_LE(tally.rate(), 0.065) << tally.errors << " of " << tally.symbols;
}

TEST(BandDecoder, ReadsAWeakSignalAtTheNoiseOfTheBandExactly) {
    // Key-on SNR 0 dB in 500 Hz: a dot and the element gap after it could pass for one dash
    // at a lower level, which these seeds (of noise and of the paddle's spread) once did.
    for (uint64_t seed : {5, 8}) {
        SCOPED_TRACE(seed);
        ChannelSettings channel = Channel(0);
        channel.seed = seed;
        const Decoded d = KeyAndDecode(kQso, Keyed(20, KeyingStyle::Paddle, seed), channel);
        EXPECT_EQ(Letters(d.text), Letters(kQso)) << d.text;
    }
}

TEST(BandDecoder, ReadsMostOfASignalBelowTheNoiseOfTheBand) {
    // Key-on SNR -3 dB in 500 Hz: settled two dots behind the newest sound, a dot, its gap
    // and the next dot were often taken for one dash, or a dot for noise (107 errors in these
    // 368 characters); settled four dots behind, fewer are (84), and fewer still where the
    // durations' prior is not widened by the noise's error in the measured lengths (48). The
    // paddle's spread and the noise differ by seed; the tally is over all of them, each a
    // sitting of its own.
    testgen::ErrorTally tally;
    for (uint64_t seed : {1, 2, 3, 4}) {
        ChannelSettings channel = Channel(-3);
        channel.seed = seed;
        const Decoded d = KeyAndDecode(kQso, Keyed(20, KeyingStyle::Paddle, seed), channel);
        tally.add(testgen::CharacterErrors(testgen::Symbols(kQso), testgen::Symbols(d.text)));
    }
    EXPECT_LE(tally.rate(), 0.18) << tally.errors << " of " << tally.symbols;
}

TEST(BandDecoder, ReadsAWeakSignalsFirstLettersNearlyAsWellAsItsLaterOnes) {
    // Each sitting is one call, most of which is heard before the speed and the levels are
    // known. Read once, with the levels guessed from the spectrum and the speed not yet known,
    // these sittings had 4.8 % of errors at -1 dB and 31 % at -3 dB; read again from the first
    // sample once the speed is known, 2.9 % and 26 %. Long sittings read about 3 % and 16 %.
    for (auto [snr, most] : {std::pair{-1.0, 0.039}, std::pair{-3.0, 0.29}}) {
        SCOPED_TRACE(snr);
        testgen::ErrorTally tally;
        for (uint64_t seed = 1; seed <= 24; ++seed) {
            ChannelSettings channel = Channel(snr);
            channel.seed = seed;
            const Decoded d = KeyAndDecode(kCall, Keyed(20, KeyingStyle::Paddle, seed), channel);
            tally.add(testgen::CharacterErrors(testgen::Symbols(kCall), testgen::Symbols(d.text)));
        }
        EXPECT_LE(tally.rate(), most) << tally.errors << " of " << tally.symbols;
    }
}

TEST(BandDecoder, ReadsASignalThatEndsOrPausesBeforeItsSpeedIsKnown) {
    // Six marks are too few to learn a speed from: the first reading is given out at the end,
    // or once the pause is too long to read the start again.
    EXPECT_EQ(KeyAndDecode("TEST", Keyed(20), Channel(20)).text, "TEST");
    const auto first = testgen::KeyText("TEST", Keyed(20)).stretches;
    KeyingOptions later = Keyed(20);
    later.startMs = first.back().startMs + first.back().lengthMs + 17000;
    std::vector<decode::KeyStretch> both = first;
    for (const auto& stretch : testgen::KeyText("TEST DE HL1ABC", later).stretches)
        both.push_back(stretch);
    EXPECT_EQ(Decode(testgen::RenderChannel(both, Channel(20)), 8000).text, "TEST TEST DE HL1ABC");
}

TEST(BandDecoder, FollowsFarnsworthSpacingAndAChangingSpeed) {
    KeyingOptions farnsworth = Keyed(25);
    farnsworth.effectiveWpm = 10;
    EXPECT_EQ(KeyAndDecode(kCall, farnsworth, Channel(15)).text, kCall);

    KeyingOptions drifting = Keyed(15);
    drifting.endWpm = 30;
    EXPECT_EQ(KeyAndDecode(kQso, drifting, Channel(15)).text, kQso);

    for (auto [wpm, text] : {std::pair{6.0, std::string("VVV DE HL1ABC")}, std::pair{45.0, kQso}}) {
        SCOPED_TRACE(wpm);
        BandDecoder decoder(8000);
        const auto audio =
            testgen::RenderChannel(testgen::KeyText(text, Keyed(wpm)).stretches, Channel(20));
        decoder.push(audio);
        decoder.finish();
        EXPECT_NEAR(decoder.wpm(), wpm, 0.1 * wpm);
        EXPECT_EQ(testgen::DecodedText(decoder.takeCharacters()), text);
    }
}

TEST(BandDecoder, ReadsHangulWithFinalsCompoundVowelsAndSigns) {
    const std::string text = "안녕하세요 닭 값이 앉다 과일 왜 의사 뷁 쌀 예 얘기 599 [AR] [SK]";
    BandDecoderSettings korean;
    korean.korean = true;
    EXPECT_EQ(KeyAndDecode(text, Keyed(20), Channel(12), korean).text, text);
}

TEST(BandDecoder, ReadsProcedureSignsInBrackets) {
    const std::string text = "QST QST [KA] TEST [BT] TEST [AR] [VE] [AS] [BK] [SK]";
    EXPECT_EQ(KeyAndDecode(text, Keyed(22), Channel(12)).text, text);
}

TEST(BandDecoder, FindsThePitchAnywhereInThePassBandAndFollowsItsDrift) {
    for (double pitch : {350.0, 1150.0}) {
        SCOPED_TRACE(pitch);
        BandDecoder decoder(8000);
        const auto audio = testgen::RenderChannel(testgen::KeyText(kQso, Keyed(20)).stretches,
                                                  Channel(15, 8000, pitch));
        decoder.push(audio);
        decoder.finish();
        EXPECT_TRUE(decoder.locked());
        EXPECT_NEAR(decoder.pitchHz(), pitch, 8);
        EXPECT_EQ(testgen::DecodedText(decoder.takeCharacters()), kQso);
    }
    ChannelSettings drifting = Channel(15);
    drifting.driftHzPerMinute = 60;  // a rig warming up
    EXPECT_EQ(KeyAndDecode(kQso, Keyed(20), drifting).text, kQso);
}

TEST(BandDecoder, ReadsThePickedSignalOfTwo) {
    const auto first = testgen::KeyText("TEST DE HL1ABC HL1ABC K", Keyed(20)).stretches;
    const auto second =
        testgen::KeyText("CQ DE DL2XYZ DL2XYZ K", Keyed(24, KeyingStyle::Computer, 2)).stretches;
    std::vector<float> audio = testgen::RenderChannel(first, Channel(20, 8000, 500));
    const std::vector<float> other =
        testgen::RenderChannel(second, Channel(std::nullopt, 8000, 900));
    audio.resize(std::max(audio.size(), other.size()));
    for (size_t i = 0; i < other.size(); ++i) audio[i] += other[i];
    for (auto [pitch, text] :
         {std::pair{500.0, "TEST DE HL1ABC HL1ABC K"}, std::pair{900.0, "CQ DE DL2XYZ DL2XYZ K"}}) {
        BandDecoderSettings picked;
        picked.pitchHz = pitch;
        EXPECT_EQ(Decode(audio, 8000, picked).text, text);
    }
}

TEST(BandDecoder, ReadsNothingFromNoiseOrSilence) {
    for (uint64_t seed : {1, 2, 3}) {
        ChannelSettings noise = Channel(0);
        noise.seed = seed;
        const Decoded d = Decode(testgen::RenderNoise(60000, noise), 8000);
        EXPECT_EQ(d.text, "") << seed;
    }
    EXPECT_EQ(Decode(std::vector<float>(8000 * 20, 0.0f), 8000).text, "");
}

TEST(BandDecoder, GivesTheSameTextWhateverTheBlocksTheSamplesComeIn) {
    const auto audio = testgen::RenderChannel(
        testgen::KeyText(kQso, Keyed(20, KeyingStyle::Paddle)).stretches, Channel(8, 11025));
    const Decoded big = Decode(audio, 11025, {}, 11025);
    const Decoded odd = Decode(audio, 11025, {}, 37);
    EXPECT_EQ(big.text, odd.text);
    EXPECT_EQ(Letters(big.text), Letters(kQso));
}

TEST(BandDecoder, SwitchesToHangulBetweenLetters) {
    const auto english = testgen::KeyText("CQ DE HL1ABC", Keyed(20)).stretches;
    KeyingOptions later = Keyed(20);
    later.startMs = english.back().startMs + english.back().lengthMs + 3000;
    const auto korean = testgen::KeyText("안녕 하세요", later).stretches;
    const ChannelSettings channel = Channel(20);
    const auto first = testgen::RenderChannel(english, channel);
    std::vector<decode::KeyStretch> all = english;
    all.insert(all.end(), korean.begin(), korean.end());
    const auto audio = testgen::RenderChannel(all, channel);

    BandDecoder decoder(8000);
    const size_t switchAt = first.size() - 4000;  // half a second into the pause
    decoder.push({audio.data(), switchAt});
    decoder.setKorean(true);
    decoder.push({audio.data() + switchAt, audio.size() - switchAt});
    decoder.finish();
    EXPECT_EQ(testgen::DecodedText(decoder.takeCharacters()), "CQ DE HL1ABC 안녕 하세요");
}

}  // namespace
}  // namespace cwt
