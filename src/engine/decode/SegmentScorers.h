#pragma once
// Weighs a stretch of baseband as "mark" against "noise", for the KeySegmenter.
//
// A mark is a carrier of roughly known level in complex white noise that the baseband low-pass
// has coloured. The stretch's sum S is the matched filter for exactly that stretch: with the
// phase unknown the ratio of likelihoods is exp(-N²a²/V) I0(2Na|S|/V); with the phase the marks
// before had (the carrier runs on between marks) it is sharper. Real marks are less tidy than
// that, so the ratio is averaged over several kinds of mark:
//   - a few levels around the estimate, with the phase known or not;
//   - the phase turning within the mark (its two halves taken apart): a pitch a little off, or
//     fading;
//   - a level that may be anything around the estimate (a complex Gaussian gain), for fast
//     fading and for a level that changes within the mark;
//   - such a gain for each half of its own: a fade's null within the mark;
//   - such a gain that changes steadily across the mark (its value at the centre and its slope
//     each a complex Gaussian): a fade's null anywhere within the mark, through which the gain
//     passes as a straight line, the phase turning half a turn.
// The estimate is the stretch's own level where the caller followed it through the fades
// (StretchSums::level), else the one set here.
// Without these, a strong mark that differs from the model in any way is better explained as
// several marks.

#include <array>
#include <vector>

#include "engine/decode/KeySegmenter.h"

namespace cwt::decode {

// log I0(x) for x ≥ 0.
double LogBesselI0(double x);

class CoherentScorer : public SegmentScorer {
public:
    // `correlation`: the baseband noise's autocorrelation at whole lags, 1 at lag 0.
    explicit CoherentScorer(const std::vector<double>& correlation);

    // Noise power per baseband sample and the mark's amplitude at baseband.
    void setLevels(double noisePower, double amplitude);
    double noisePower() const { return m_noisePower; }
    double amplitude() const { return m_amplitude; }
    // Variance of a sum of `length` noise samples, in units of one sample's.
    double sumVariance(int length) const;
    // Variance of the noise's Σ (k − centre) n_k over `length` samples, in the same units.
    double rampVariance(int length) const;

    double score(const StretchSums& sums) const override;
    double bound(const StretchSums& sums) const override;
    double closerBound(const StretchSums& sums) const override;
    // The carrier's phase as the marks before say, and how sure that is (a von Mises κ; 0 for
    // not known).
    void setPhase(std::complex<double> reference, double kappa);
    // Whether a mark's halves may each have a gain of their own: only where the levels are
    // seen to fade fast. A steady strong signal's mark and a stretch of the space beside it
    // would pass for one mark so made, at little cost.
    void allowFadeWithinMarks(bool allowed) { m_fadeWithinMarks = allowed; }
    // Whether, where fades within marks are allowed, a mark's gain may also change steadily
    // across it: only where the signal stands clear of the noise, since at a weak signal's
    // level a mark and the noise beside it pass for one so made.
    void allowGainSlopes(bool allowed) { m_gainSlopes = allowed; }
    // How sure it is, 0 to 1, that a mark's carrier keeps the phase the marks before had (a
    // transmitter's oscillator runs on; a tone generator started afresh for each element does
    // not), as measured on the marks so far. The surer, the more a steady signal's marks are
    // weighed with the carried phase. 1 until told.
    void setPhaseCarriedOver(double belief);

private:
    struct MixtureWeights {
        std::array<double, 12> logKnownLevel{};  // by kind, then by level
        double logCoherentLeftOut = 0.0;  // added to the phase-unknown kind when none is known
    };
    static MixtureWeights WeightsOf(double knownShare, const std::array<double, 3>& kinds);
    struct GainTerm {
        double linear;
        double factor;
    };
    // The ratio of a gain that changes steadily across the stretch, less the constant gain's
    // (which it multiplies): the part the ramp sum adds.
    GainTerm slopePart(const StretchSums& sums, double power) const;
    bool slopesWeighed(int length) const { return m_fadeWithinMarks && m_gainSlopes && length > 1; }

    MixtureWeights m_steadyWeights;
    std::complex<double> m_reference{1.0, 0.0};
    double m_kappa = 0.0;
    double m_logBesselKappa = 0.0;
    std::vector<double> m_sumVariance;  // by length, up to the table's end; linear beyond
    std::vector<double> m_rampVariance;  // by length, up to the table's end; cubic beyond
    double m_varianceSlope = 1.0;
    double m_noisePower = 1.0;
    double m_amplitude = 1.0;
    bool m_fadeWithinMarks = false;
    bool m_gainSlopes = false;
};

}  // namespace cwt::decode
