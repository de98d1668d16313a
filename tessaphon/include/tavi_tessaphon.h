/* Speaker separation: who spoke when in 16 kHz mono audio.
 *
 * dedo_tessaphon_diarize reads `count` samples (32-bit floats, 16 kHz, mono) and the model
 * folder at `model_directory` (a NUL-terminated UTF-8 path), and returns 0 with a UTF-8 JSON text
 * in *out_json, *out_length bytes long:
 *
 *     {"turns":[{"speaker":0,"time":{"start":0.52,"end":3.1}}, ...]}
 *
 * Turn times are seconds from the first sample; speakers are numbered from 0. Any other status is
 * a failure. The call returns only when the work is complete, reads the samples only during the
 * call, and never lets an exception out. Every text it returns, on success or failure, is
 * released with dedo_tessaphon_free_string; failures return no text. */

#ifndef TAVI_TESSAPHON_H
#define TAVI_TESSAPHON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVI_TESSAPHON_EXPORT __attribute__((visibility("default")))

/* Statuses. Bad arguments: a null pointer, a negative count, or no samples for a positive count.
 * Broken models: the model folder cannot be read, or its thresholds file (tessaphon.json) is
 * missing, malformed or out of range. */
#define TAVI_TESSAPHON_OK 0
#define TAVI_TESSAPHON_BAD_ARGUMENTS 1
#define TAVI_TESSAPHON_BROKEN_MODELS 2
#define TAVI_TESSAPHON_OUT_OF_MEMORY 3
#define TAVI_TESSAPHON_INTERNAL_FAILURE 4

TAVI_TESSAPHON_EXPORT int32_t dedo_tessaphon_diarize(const char* model_directory, const float* samples, int64_t count,
                                                     char** out_json, int64_t* out_length);

TAVI_TESSAPHON_EXPORT void dedo_tessaphon_free_string(char* text);

#ifdef __cplusplus
}
#endif

#endif
