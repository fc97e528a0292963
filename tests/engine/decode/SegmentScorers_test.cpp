// The mark scorer's arithmetic: log I0 against the library's Bessel function on both sides of
// its two approximations, the noise's variance of the ramp sum, the bounds the segmenter prunes
// with never below the score (a mark passed over for a bound too low would be lost from the
// best path), and a likelihood ratio that is one on average over noise alone, whatever is known
// of the phase (weights that add up to less make every mark dearer than the priors say).
#include "engine/decode/SegmentScorers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace cwt::decode;

TEST(SegmentScorers, LogBesselI0FollowsTheLibrarysOnBothApproximations) {
    for (double x = 0.0; x <= 600.0; x += (x < 10.0 ? 0.01 : 0.37)) {
        const double exact = std::log(std::cyl_bessel_i(0.0, x));
        EXPECT_NEAR(LogBesselI0(x), exact, 1e-6 * std::max(1.0, exact)) << x;
    }
}

TEST(SegmentScorers, TheNoisesVarianceOfTheRampSumIsItsDoubleSum) {
    // Var(Σ u_k n_k) = Σ_j Σ_k u_j u_k ρ(j − k), u_k = k − centre, taken term by term.
    const std::vector<double> correlation = {1.0, 0.6, 0.2, 0.05};
    const CoherentScorer scorer(correlation);
    for (int length : {1, 2, 3, 4, 7, 30, 91, 500}) {
        const double centre = 0.5 * (length - 1);
        double variance = 0.0;
        for (int j = 0; j < length; ++j)
            for (int k = 0; k < length; ++k)
                if (const auto lag = static_cast<size_t>(std::abs(j - k)); lag < correlation.size())
                    variance += (j - centre) * (k - centre) * correlation[lag];
        EXPECT_NEAR(scorer.rampVariance(length), variance, 1e-9 * std::max(1.0, variance))
            << length;
    }
}

TEST(SegmentScorers, TheBoundsAreNeverBelowTheScoreAndTheCloserOneIsCloser) {
    // Noise a little coloured, as the baseband low-pass leaves it.
    CoherentScorer scorer({1.0, 0.6, 0.2, 0.05});
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    int closer = 0;
    const int trials = 20000;
    for (int trial = 0; trial < trials; ++trial) {
        const double noise = std::pow(10.0, 4.0 * unit(random) - 2.0);
        const double amplitude = std::pow(10.0, 4.0 * unit(random) - 2.0);
        scorer.setLevels(noise, amplitude);
        scorer.setPhase(std::polar(1.0, 6.3 * unit(random)),
                        trial % 3 == 0 ? 0.0 : 20 * unit(random));
        scorer.allowFadeWithinMarks(trial % 2 == 0);
        scorer.allowGainSlopes(trial % 4 == 0);
        scorer.setPhaseCarriedOver(unit(random));
        StretchSums sums;
        sums.length = 1 + static_cast<int>(600 * unit(random) * unit(random));
        // From pure noise to a mark well above it, in phase or not, halves alike or not.
        const double spread = std::sqrt(noise * scorer.sumVariance(sums.length));
        const double markSum = amplitude * sums.length * 3.0 * unit(random);
        sums.firstHalf = {spread * gauss(random) + markSum * unit(random), spread * gauss(random)};
        sums.sum =
            sums.firstHalf + std::complex<double>(spread * gauss(random),
                                                  spread * gauss(random) + markSum * unit(random));
        sums.level = trial % 3 == 1 ? amplitude * (0.2 + 2 * unit(random)) : 0.0;
        // A gain that changes across the stretch by up to three times the mark's level.
        const double rampSpread = std::sqrt(noise * scorer.rampVariance(sums.length));
        const double rampMark = amplitude * 3.0 * unit(random) * sums.length * sums.length / 12.0;
        sums.ramp = {rampSpread * gauss(random) + rampMark * unit(random),
                     rampSpread * gauss(random) - rampMark * unit(random)};
        const double score = scorer.score(sums);
        ASSERT_TRUE(std::isfinite(score)) << trial;
        const double slack = 1e-9 * std::max(1.0, std::abs(score));
        const double closerBound = scorer.closerBound(sums);
        EXPECT_LE(score, closerBound + slack) << trial;
        EXPECT_LE(closerBound, scorer.bound(sums) + slack) << trial;
        if (closerBound < scorer.bound(sums) - 0.5) ++closer;
    }
    // It is there to pass over more marks than the cheap bound does.
    EXPECT_GT(closer, trials / 2);
}

TEST(SegmentScorers, OverNoiseAloneTheLikelihoodRatioIsOneOnAverage) {
    CoherentScorer scorer({1.0});  // white: a sum of n samples has n times one's variance
    constexpr int kLength = 30;
    constexpr double kNoise = 1.0;
    // A mark as weak as the noise, so that the ratio's spread stays small.
    scorer.setLevels(kNoise, std::sqrt(0.5 * kNoise / kLength));
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const auto noiseSum = [&](double variance) {
        const double sigma = std::sqrt(variance / 2.0);  // each of the two parts
        return std::complex<double>(sigma * gauss(random), sigma * gauss(random));
    };
    // The ramp sum Σ u_k z_k (u_k = k − centre) is correlated with the halves' sums: it is
    // each half's sum times its mean u, plus what is left of the u about those means.
    constexpr int kFirst = kLength / 2;
    constexpr int kSecond = kLength - kFirst;
    constexpr double kCentre = 0.5 * (kLength - 1);
    const double firstMeanU = 0.5 * (kFirst - 1) - kCentre;
    const double secondMeanU = kFirst + 0.5 * (kSecond - 1) - kCentre;
    const double leftOver = kLength * (double(kLength) * kLength - 1) / 12.0 -
                            kFirst * firstMeanU * firstMeanU - kSecond * secondMeanU * secondMeanU;
    const auto noiseSums = [&] {
        StretchSums sums;
        sums.length = kLength;
        sums.firstHalf = noiseSum(kNoise * kFirst);
        const std::complex<double> second = noiseSum(kNoise * kSecond);
        sums.sum = sums.firstHalf + second;
        sums.ramp = firstMeanU * sums.firstHalf + secondMeanU * second + noiseSum(kNoise * leftOver);
        return sums;
    };
    for (const double belief : {0.0, 0.5, 1.0})
        for (const double kappa : {0.0, 3.0})
            for (const int fading : {0, 1, 2}) {
                scorer.setPhaseCarriedOver(belief);
                scorer.setPhase(std::polar(1.0, 0.7), kappa);
                scorer.allowFadeWithinMarks(fading > 0);
                scorer.allowGainSlopes(fading > 1);
                double sum = 0.0;
                constexpr int kTrials = 200000;
                for (int trial = 0; trial < kTrials; ++trial) sum += std::exp(scorer.score(noiseSums()));
                EXPECT_NEAR(sum / kTrials, 1.0, 0.02) << "belief " << belief << ", phase known by "
                                                       << kappa << ", fading " << fading;
            }
}
