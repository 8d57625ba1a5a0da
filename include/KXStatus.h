// Status codes of the kit's operations (0 means success).
#pragma once

#include <cstdint>

constexpr int32_t KX_SUCCESS = 0;
constexpr int32_t KX_ERROR_INVALID_PARAMETER = -1;
constexpr int32_t KX_ERROR_NOT_SUPPORTED = -3;
constexpr int32_t KX_ERROR_NO_MEMORY = -5;
constexpr int32_t KX_ERROR_FAILED = -6;
