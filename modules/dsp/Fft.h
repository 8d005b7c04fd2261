// Spectrum analysis routines: an in-place radix-2 FFT on separate real and
// imaginary arrays of doubles, its inverse, a Hann window, bin magnitudes and
// the analyser's magnitude scaling.
//
// None of them keeps state, takes a lock or allocates, so the spectrum
// analyser window (GUI thread) and the FFT module (audio thread) may call them
// at the same time. Every array belongs to the caller. n is a power of two of
// at least 2 (the analyser and the FFT module use 32 to 8192); other sizes
// leave the arrays untouched.
#pragma once

#include <cstdint>

// Forward transform in place: X[k] = sum over t of x[t] e^(-2 pi i k t / n), unscaled.
void fftForward(double* re, double* im, int n);

// Inverse transform in place: x[t] = (1/n) sum over k of X[k] e^(+2 pi i k t / n).
// re and im both hold the result (for the spectrum of a real block, im is ~0).
void fftInverse(double* re, double* im, int n);

// Bit-reversal permutation of both arrays (element i moves to the index whose
// low log2(n) bits are those of i in reverse order).
void fftBitReverse(double* re, double* im, int n);

// Twiddle factor (cos(2 pi k / N), -sin(2 pi k / N)) from the constant table,
// for stage sizes N = 4 .. 1024 and 0 <= k < N/2; N = 2 gives (1, 0) for any k.
// Any other N, or k >= N/2, leaves wr and wi as they were.
void fftTwiddleTable(double& wr, double& wi, std::uint32_t k, int N);

// Advances a twiddle factor of stage size N by k - start rotations of one step
// (2 pi / N); k < 1 restarts it at (1, 0). Used for stages above 1024.
void fftTwiddleStep(double& wr, double& wi, int k, int N, int start);

// mag[t] = |X[t]| (rounded to float) for every bin; returns the squared
// magnitude of the strongest bin (the earlier one on a tie), 0 for silence.
double fftMagnitudes(const double* re, const double* im, int n, float* mag);

// Divides each of the n magnitudes by n / 4, so a full-scale sine reads about 1 (analyser scaling).
void fftScale(float* mag, int n);

// Writes n points of a Hann window: w[t] = 0.5 (1 - cos(2 pi t / (n - 1))), 0 at both ends.
void hannWindow(double* w, int n);
