#pragma once

#include <vector>

namespace Ferrox
{

/** Places a microphone over a cabinet's grid of measured impulse responses. */
class RadialIR4DCabinetProcessor
{
public:
    /** A cabinet's four-dimensional grid of impulse responses: points along the
        pad radius, around the pad centre, along the distance (Z) and along the
        microphone angle (W), all of one length and rate, plus the settings
        that turn a position into a delay and a level.

        The handler keeps pointers only: the samples belong to whoever filled
        it and must outlive every processor that plays the handler. */
    class IRHandler
    {
    public:
        /** How a position becomes a delay and a level. */
        struct RenderSettings
        {
            bool distanceDelayOn = false;     // Z also drives a propagation delay
            float distanceMinimum = 0.0f;     // metres at Z = 0
            float distanceMaximum = 0.0f;     // metres at Z = 1
            float radialAttenuation = 0.0f;   // dB removed per unit of radius
            float distanceAttenuation = 0.0f; // dB removed per unit of Z
            float angleAttenuation = 0.0f;    // dB removed per unit of W
            float baseLevel = 0.0f;           // dB added to every response
        };

        IRHandler (
            int radialCount, int angularCount, int distanceCount, int angleCount, int irLength, float irSampleRate);
        virtual ~IRHandler();

        IRHandler (const IRHandler&) = delete;
        IRHandler& operator= (const IRHandler&) = delete;

        /** Stores the response of one grid point. The pad centre (radial index
            0) has no direction: its response is stored at every angular index.
            Points outside the grid are ignored. */
        void setImpulseResponse (const float* samples, int radial, int angular, int distance, int angle);

        /** The response of a grid point; null when unset or outside the grid. */
        const float* getImpulseResponse (int radial, int angular, int distance, int angle) const noexcept;

        /** ((radial x angular count + angular) x distance count + distance) x angle count + angle. */
        int getStorageIndex (int radial, int angular, int distance, int angle) const noexcept;

        /** At least two points on every axis, a length and a rate, and every
            grid point filled: what a processor needs to play the handler. */
        bool isPlayable() const noexcept;

        /** The point lies inside the grid (and the grid has storage). */
        bool contains (int radial, int angular, int distance, int angle) const noexcept;

        /** The grid has storage for its points. */
        bool hasStorage() const noexcept { return !table.empty(); }

        int getRadialCount() const noexcept { return radialCount; }
        int getAngularCount() const noexcept { return angularCount; }
        int getDistanceCount() const noexcept { return distanceCount; }
        int getAngleCount() const noexcept { return angleCount; }
        int getIRLength() const noexcept { return irLength; }
        float getIRSampleRate() const noexcept { return irSampleRate; }

        /** Written by whoever fills the handler, before it is played. */
        RenderSettings render;

    private:
        int radialCount;
        int angularCount;
        int distanceCount;
        int angleCount;
        int irLength;
        float irSampleRate;
        std::vector<const float*> table;
    };
};

} // namespace Ferrox
