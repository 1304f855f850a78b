#pragma once
// Dallas/Maxim 1-Wire CRC-8 (x^8+x^5+x^4+1, reflected, initial 0, no final
// XOR): guards the EEPROM images and the radio telegrams.
#include <cstdint>

uint8_t Crc8Step(uint8_t Crc, uint8_t B);
// Raises ERangeError for Len = 0.
uint8_t Crc8(const void *Buf, uint16_t Len);
