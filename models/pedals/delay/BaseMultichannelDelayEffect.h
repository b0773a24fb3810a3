#pragma once

#include "dsp/cabinet/ElasticDelayLine.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "models/pedals/common/StatusSwitch.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Ferrox
{

/** The generic delay of Channels lines: delay time or tempo-synchronised
    note value, feedback, dry and wet levels and the tail after a switch-off.
    It processes no audio itself.

    Parameter and tempo changes only compute values (and tell the lines what
    is coming, so that their memory is prepared ahead); the audio thread
    applies them at its next block (applyPendingChanges), so lines are never
    moved under a running block. The lines' memory follows the delay they
    play (ElasticDelayLine), up to the longest delay either path gives: the
    maximum "Delay Time" and the longest note at longestNoteTempo. A synced
    note longer than that plays the longest whole division of itself (its
    half, its quarter, ...) that fits, so the echoes stay on the beat. */
template <typename T, int Channels, template <typename> class Line>
class BaseMultichannelDelayEffect : public ProgrammableSpecializedAudioProcessor<T>
{
public:
    enum Parameter
    {
        status = 0,
        delayTime,
        delayTempo,
        bpmSync,
        feedbackLevel,
        dryLevelParameter,
        wetLevelParameter,
        tailSpillover,
        numBaseParameters
    };

    static constexpr int numTempoFractions = 21;
    /** The lines hold at most the longest note at this tempo: "2 D", 18 s. */
    static constexpr float longestNoteTempo = 40.0f;

    BaseMultichannelDelayEffect (
        const String& name, int numParameters, double minimumDelayMs, double maximumDelayMs, float sampleRate)
        : ProgrammableSpecializedAudioProcessor<T> (Channels, Channels, sampleRate, name, numParameters)
        , lines { { 44100.0f, 44100, longestDelayFor (44100.0f, minimumDelayMs, maximumDelayMs) },
            { 44100.0f, 44100, longestDelayFor (44100.0f, minimumDelayMs, maximumDelayMs) } }
        , shortestTime (static_cast<float> (minimumDelayMs))
        , longestTime (static_cast<float> (maximumDelayMs))
    {
        static_assert (Channels == 2, "the delay has a left and a right line");
        lines[1].sayShortageWith (lines[0]);
        for (auto& line : lines)
            line.setLongestDelay (longestDelaySamples (sampleRate));

        const ParameterRange unit (0.0f, 1.0f);
        this->addParameter (status, String ("Status"), 1.0f, unit);
        this->addParameter (delayTime, String ("Delay Time"), 0.5f,
            ParameterRange (static_cast<float> (minimumDelayMs), static_cast<float> (maximumDelayMs)));
        this->addParameter (delayTempo, String ("Delay Tempo"), 0.5f, unit);
        this->addParameter (bpmSync, String ("BPM Sync"), 0.0f, unit);
        this->addParameter (feedbackLevel, String ("Feedback"), 0.5f, unit);
        this->addParameter (dryLevelParameter, String ("Dry Level"), 1.0f, unit);
        this->addParameter (wetLevelParameter, String ("Wet Level"), 0.5f, unit);
        this->addParameter (tailSpillover, String ("Tail Spillover"), 0.0f, unit);
        this->applyAllValues();
        applyPendingChanges (0, 0);
    }

    void parameterChanged (int index, float value) override
    {
        if (interceptParameterChange (index, value))
            return;
        switch (index)
        {
        case status:
            if (isSwitchedOn (value))
                this->setProcessingState (ProcessingState::Active);
            else if (isSwitchedOn (this->getParameterValue (tailSpillover)))
                this->setProcessingState (ProcessingState::Tail);
            else
            {
                this->setProcessingState (ProcessingState::Bypassed);
                requestReset();
            }
            break;
        case delayTime:
            if (!syncToTempo.load())
                setDelaySamples (timeDelaySamples (value));
            break;
        case delayTempo:
            if (syncToTempo.load())
                setDelaySamples (tempoDelaySamples (value));
            break;
        case bpmSync:
            syncToTempo.store (isSwitchedOn (value));
            setDelaySamples (isSwitchedOn (value) ? tempoDelaySamples (this->getParameterValue (delayTempo))
                                                  : timeDelaySamples (this->getParameterValue (delayTime)));
            break;
        case feedbackLevel:
            feedback.store (realValue (index, value), std::memory_order_relaxed);
            updateTailLength();
            break;
        case dryLevelParameter:
            dryLevel.store (realValue (index, value), std::memory_order_relaxed);
            break;
        case wetLevelParameter:
            wetLevel.store (realValue (index, value), std::memory_order_relaxed);
            updateTailLength();
            break;
        default:
            break;
        }
    }

    /** Sets both lines' delay (at the next block) and re-arms the tail. */
    virtual void setDelaySamples (int samples)
    {
        requestedDelay.store (samples, std::memory_order_release);
        for (auto& line : lines)
            line.expectDelay (samples);
        updateTailLength();
        delayChanged (samples);
    }

    /** Arms the tail: four delay times per echo until the wet level has
        fallen below -120 dB, at most 120 s, ending bypassed. */
    virtual void updateTailLength()
    {
        float w = static_cast<float> (wetLevel.load (std::memory_order_relaxed));
        const float c = this->getParameterValue (feedbackLevel) * 0.99f;
        int echoes = 1;
        if (w > 0.000001f)
            do
            {
                w *= c;
                ++echoes;
            } while (w > 0.000001f);
        const float delayMs = std::max (
            static_cast<float> (requestedDelay.load (std::memory_order_relaxed)) / this->getSampleRate() * 1000.0f,
            0.0f);
        const float ms = delayMs * static_cast<float> (echoes) * 4.0f;
        this->setTailTransition (std::min (ms, 120000.0f), ProcessingState::Bypassed, false);
    }

    /** Asked first by parameterChanged; true consumes the change. */
    virtual bool interceptParameterChange (int index, float value) { return false; }
    /** Called after every setDelaySamples. */
    virtual void delayChanged (int samples) { }

    /** A delay in samples for "Delay Time" n (single precision); n is limited
        to 0..1 (not-a-number counts as 0). */
    int timeDelaySamples (float n) const
    {
        const float limited = n >= 0.0f ? std::min (n, 1.0f) : 0.0f;
        return timeSamples (this->getSampleRate(), limited);
    }

    /** A delay in samples for "Delay Tempo" n at the present tempo; n is
        limited to 0..1 (not-a-number counts as 0) before it picks the note.
        A note longer than the lines hold gives its longest whole division
        that fits; a tempo that is not positive gives no delay. */
    int tempoDelaySamples (float n) const
    {
        const float limited = n >= 0.0f ? std::min (n, 1.0f) : 0.0f;
        const int index
            = std::min (static_cast<int> (static_cast<float> (numTempoFractions) * limited), numTempoFractions - 1);
        const float rate = this->getSampleRate();
        const float whole = (60000.0f / this->getTempo()) * 4.0f;
        double ms = static_cast<double> (whole * tempoFractions[index]);
        if (!(ms > 0.0) || !std::isfinite (ms))
            return 0;
        const double longest = static_cast<double> (longestDelaySamples (rate));
        while (std::ceil (static_cast<double> (rate) * ms / 1000.0) > longest)
            ms *= 0.5;
        return samplesOf (std::ceil (static_cast<double> (rate) * ms / 1000.0));
    }

    /** The longest delay either path gives at this rate: the lines hold at most this. */
    int longestDelaySamples (float rate) const noexcept
    {
        return longestDelayFor (rate, static_cast<double> (shortestTime), static_cast<double> (longestTime));
    }

    void setOffline (bool offline) noexcept override
    {
        for (auto& line : lines)
            line.setOffline (offline);
    }

    int getRequestedDelay() const noexcept { return requestedDelay.load(); }
    const Line<T>& getLine (int channel) const noexcept { return lines[channel]; }
    double getFeedback() const noexcept { return feedback.load(); }
    double getDryLevel() const noexcept { return dryLevel.load(); }
    double getWetLevel() const noexcept { return wetLevel.load(); }

    /** Note lengths in whole notes, "1/32 T" to "2 D". */
    static constexpr float tempoFractions[numTempoFractions] = { 1.0f / 48.0f, 1.0f / 32.0f, 3.0f / 64.0f, 1.0f / 24.0f,
        1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f, 1.0f / 6.0f, 1.0f / 4.0f, 3.0f / 8.0f,
        1.0f / 3.0f, 1.0f / 2.0f, 3.0f / 4.0f, 2.0f / 3.0f, 1.0f, 3.0f / 2.0f, 4.0f / 3.0f, 2.0f, 3.0f };

protected:
    void prepare (float newSampleRate) override
    {
        endFade();
        applyPendingChanges (0, 0);
        const int longest = longestDelaySamples (newSampleRate);
        for (auto& line : lines)
        {
            line.setLongestDelay (longest);
            line.setSampleRate (newSampleRate);
        }
        requestedDelay.store (lines[0].getDelay());
    }

    /** Clears at the next block: a reset may be asked from any thread. */
    void resetState() override { requestReset(); }

    void tempoChanged (float bpm) override
    {
        if (syncToTempo.load())
            setDelaySamples (tempoDelaySamples (this->getParameterValue (delayTempo)));
    }

    void bypassStateChanging (ProcessingState::Value newState, bool immediate) override
    {
        if (newState == ProcessingState::Bypassed)
        {
            if (immediate || !isSwitchedOn (this->getParameterValue (tailSpillover)))
                requestReset();
            else
                this->setProcessingState (ProcessingState::Tail);
        }
        else if (newState == ProcessingState::Active && isSwitchedOn (this->getParameterValue (status)))
        {
            // Back on: follow "Status", whatever a tail that ran meanwhile left.
            this->setProcessingState (ProcessingState::Active);
        }
    }

    void doCopyStateFrom (const AudioProcessor& other) override { copyLines (other, true); }
    void doCopyStateForCrossfade (const AudioProcessor& other) override { copyLines (other, false); }

    /** Audio thread, at the start of every block, with the number of lines
        the block plays (the first, or both) and its length; set-up calls it
        with none. A new delay is not a jump of the reads: they fade over
        from the delay the lines played (fadeSeconds), one fade at a time, so
        a delay asked meanwhile follows when the fade ends. The echoes in the
        lines play on; where a longer delay reaches beyond what a line held
        (it gave older samples up with a smaller memory), they fade in as
        the samples held age into it (edgeSeconds). */
    void applyPendingChanges (int playedLines, int numSamples) noexcept
    {
        for (int c = 0; c < std::min (playedLines, Channels); ++c)
            lines[c].beginBlock (numSamples);
        if (resetRequested.exchange (false, std::memory_order_acq_rel))
            clearState();
        if (isFading())
        {
            // A memory that came meanwhile may hold less (it never does
            // while a fade lasts, but a read must stay inside it).
            for (int c = 0; c < Channels; ++c)
                fadeFrom[c] = std::min (fadeFrom[c], lines[c].getLongestHeldDelay());
        }
        else
            moveToRequestedDelay (numSamples);
        nearEdge = false;
        for (int c = 0; c < std::min (playedLines, Channels); ++c)
        {
            const int held = lines[c].getHeldHistory();
            // A read set beyond what was held fades in until the samples held
            // reach past it by edgeLength.
            const auto fadesIn
                = [held, this] (int delay) { return held != INT32_MAX && delay + 1 > held - edgeLength; };
            entering[c] = entering[c] && fadesIn (lines[c].getDelay());
            fromEntering[c] = fromEntering[c] && isFading() && fadesIn (fadeFrom[c]);
            heldTo[c] = entering[c] ? held : INT32_MAX;
            heldFrom[c] = fromEntering[c] ? held : INT32_MAX;
            nearEdge = nearEdge || entering[c] || fromEntering[c];
        }
    }

    /** Audio thread: whether the block's reads need more than a plain read at
        the delay: a fade from fadeFrom, or samples that fade in (readWeight). */
    bool needsCare() const noexcept { return isFading() || nearEdge; }

    /** The weight of the reads at the new delay at sample i of the block:
        0 to 1, smooth at both ends; 1 when no fade runs. */
    double fadeWeight (int i) const noexcept
    {
        return isFading() ? smoothFade (static_cast<double> (fadeDone + i + 1) / static_cast<double> (fadeLength))
                          : 1.0;
    }

    /** The weight of line c's read at the delay (and, fromDelay, at the
        delay faded from) at distance d at sample i of the block: 1, or while
        the read was set beyond what the line held, 0 there and rising to 1
        over edgeSeconds as the samples held age into it. */
    double readWeight (int c, int i, double d, bool fromDelay = false) const noexcept
    {
        const int held = fromDelay ? heldFrom[c] : heldTo[c];
        return held == INT32_MAX ? 1.0
                                 : smoothFade ((static_cast<double> (held) + i - d) / static_cast<double> (edgeLength));
    }

    void advanceFade (int numSamples) noexcept
    {
        if (isFading())
            fadeDone = std::min (fadeDone + numSamples, fadeLength);
    }

    /** Audio thread: clears the lines (and, in derived classes, the rest). */
    virtual void clearState() noexcept
    {
        for (auto& line : lines)
            line.reset();
        endFade();
    }

    void endFade() noexcept
    {
        fadeDone = fadeLength = 0;
        for (int c = 0; c < Channels; ++c)
            entering[c] = fromEntering[c] = false;
    }

    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    double realValue (int index, float normalised) const
    {
        const auto& r = this->getParameterRange (index);
        return static_cast<double> (r.minimum
            + taperNormalisedValue (normalised, r.taperType, r.taperShape, r.taperPoint) * (r.maximum - r.minimum));
    }

    Line<T> lines[Channels];
    /** The delays the reads fade from, while isFading. */
    int fadeFrom[Channels] = {};
    std::atomic<double> feedback { 0.5 };
    std::atomic<double> wetLevel { 0.5 };
    std::atomic<double> dryLevel { 1.0 };
    std::atomic<bool> syncToTempo { false };

private:
    void moveToRequestedDelay (int numSamples) noexcept
    {
        const int n = requestedDelay.load (std::memory_order_acquire);
        bool moved = false;
        for (int c = 0; c < Channels; ++c)
        {
            fadeFrom[c] = lines[c].getDelay();
            fromEntering[c] = entering[c];
            // A longer delay waits for its memory (at most a block or two;
            // offline it is there), rather than fading to the longest the
            // memory in hand holds and on again.
            if (n != fadeFrom[c] && (numSamples == 0 || !lines[c].awaitsMemoryFor (n)))
            {
                lines[c].setDelaySamples (n);
                // Silent lines read silence anywhere: they move at once.
                moved = moved || (lines[c].getDelay() != fadeFrom[c] && !lines[c].isSilent());
                // A delay set beyond what the line holds reads silence there
                // until the samples held age into it.
                const int held = lines[c].getHeldHistory();
                entering[c] = numSamples > 0 && held < INT32_MAX && lines[c].getDelay() + 1 > held;
            }
        }
        edgeLength = std::max (1, static_cast<int> (edgeSeconds * this->getSampleRate()));
        if (moved && numSamples > 0)
        {
            fadeLength = std::max (1, static_cast<int> (fadeSeconds * this->getSampleRate()));
            fadeDone = 0;
        }
    }

    bool isFading() const noexcept { return fadeDone < fadeLength; }

    /** 0 up to t = 0, 1 from t = 1, and between them a curve that leaves and
        meets both flat (fades that neither click nor buzz). */
    static double smoothFade (double t) noexcept
    {
        t = std::clamp (t, 0.0, 1.0);
        return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
    }

    static int samplesOf (double n) noexcept { return n > 0.0 && n < 2147483648.0 ? static_cast<int> (n) : 0; }
    static int samplesForMilliseconds (double product) noexcept { return samplesOf (std::ceil (product)); }

    /** The longest delay at this rate: the maximum "Delay Time" (as the time
        path rounds it, and exactly) and the longest note at longestNoteTempo. */
    static int longestDelayFor (float rate, double minimumDelayMs, double maximumDelayMs) noexcept
    {
        const auto shortest = static_cast<float> (minimumDelayMs), most = static_cast<float> (maximumDelayMs);
        const float ms = shortest + 1.0f * (most - shortest);
        return std::max ({ samplesOf (std::ceil (ms * rate / 1000.0f)),
            samplesForMilliseconds (static_cast<double> (rate) * static_cast<double> (most) / 1000.0),
            noteSamples (rate, longestNoteTempo, numTempoFractions - 1) });
    }

    /** "Delay Time" n (0..1) at this rate, in samples. */
    int timeSamples (float rate, float n) const noexcept
    {
        const float ms = shortestTime + n * (longestTime - shortestTime);
        return samplesOf (std::ceil (ms * rate / 1000.0f));
    }

    /** A note of tempoFractions[index] at this tempo, in samples. */
    static int noteSamples (float rate, float tempo, int index) noexcept
    {
        const float whole = (60000.0f / tempo) * 4.0f;
        return samplesOf (
            std::ceil (static_cast<double> (rate) * static_cast<double> (whole * tempoFractions[index]) / 1000.0));
    }

    void copyLines (const AudioProcessor& other, bool withPositions)
    {
        if (const auto* delay = dynamic_cast<const BaseMultichannelDelayEffect*> (&other))
        {
            for (int c = 0; c < Channels; ++c)
                lines[c].copyFrom (delay->lines[c], withPositions);
            endFade();
        }
    }

    /** How long the reads take to fade over to a new delay, and samples to
        fade in where a line held no more. */
    static constexpr float fadeSeconds = 0.02f;
    static constexpr float edgeSeconds = 0.01f;

    const float shortestTime, longestTime; // the range of "Delay Time" in ms
    int fadeDone = 0, fadeLength = 0;
    // Reads set beyond what a line held, and that held history at the
    // block's start (INT32_MAX for reads that need no fade-in).
    bool entering[Channels] = {}, fromEntering[Channels] = {};
    int heldTo[Channels] = {}, heldFrom[Channels] = {};
    int edgeLength = 1;
    bool nearEdge = false;
    std::atomic<int> requestedDelay { 0 };
    std::atomic<bool> resetRequested { false };
};

} // namespace Ferrox
