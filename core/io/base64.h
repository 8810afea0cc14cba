// Base64 (standard alphabet, with padding) of byte buffers: how bytes and
// encoded values travel through text, in settings files and scripts.
#pragma once

#include "core/containers/vector.h"
#include "core/error/error_list.h"
#include "core/string/string.h"

String base64_encode(const uint8_t *p_data, int p_len);
// Decodes base64 text; white space is skipped. Fails on any other byte
// outside the alphabet and on a truncated final group.
[[nodiscard]] Error base64_decode(const String &p_text, Vector<uint8_t> &r_data);
