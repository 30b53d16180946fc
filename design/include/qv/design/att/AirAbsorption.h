#pragma once
// Atmospheric absorption and the frequency-dependent decay targets of the room design, plus the
// frequency grids the fits use. Pure functions; safe on any thread.

namespace qv::rvb::room::design::att {

// Pure-tone atmospheric absorption in dB per metre (ISO 9613-1 at reference pressure).
double airDbPerM(double f, double temperatureC, double humidityPct);

// Energy attenuation coefficient m per metre at 20 degrees C and 50 % relative humidity.
double mAir(double f);

// Target decay time in seconds at f for a decay time T1k at 1 kHz and a low-decay multiplier
// that acts fully at 125 Hz and below and fades out towards 1 kHz. Clamped to 0.05..12 s.
double targetT(double f, double T1k, double lowMultiplier);

// Third-octave frequency 1000 x 2^((i - 10) / 3).
double thirdOctave(int i);

// Fit point i = 0..23: third octaves 0..22, then min(0.45 fs, 20000).
double fitPoint(int i, double fs);

// Octave centre 1000 x 2^(i - 3): i = 0..6 gives 125 Hz..8 kHz.
double bandCentre(int i);

} // namespace qv::rvb::room::design::att
