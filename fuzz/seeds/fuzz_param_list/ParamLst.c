/* ParamLst.c: parameter table of the X714 bench firmware (simulator build).
   One entry per parameter, numbered from 0 in the order of the table:
   { type, variable, bank, size, elements }; elements 0 = scalar.
   The table ends with the entry whose variable is 0. */

#include "ParamLst.h"

#define NUM_ZERO_TC 12
#define NUM_CO_POLY 20

TParameter ParamList[] = {
    { eInt, &ParamListVersion, eFlash, sizeof(int), 0 }, /* 0 */
    { eString12, SerialNumber, eFlash, 12, 0 }, /* 1 */
    { eInt, &ModelCode, eFlash, sizeof(int), 0 }, /* 2 */
    { eChar, &BoardRevision, eFlash, sizeof(char), 0 }, /* 3 */
    { eLong, &ManufactureDate, eFlash, sizeof(long), 0 }, /* 4 */
    { eInt, &DefaultCommandSet, eFlash, sizeof(int), 0 }, /* 5 */
    { eChar, &DefaultMode, eFlash, sizeof(char), 0 }, /* 6 */
    { eChar, &StandbyAtPowerOn, eFlash, sizeof(char), 0 }, /* 7 */
    { eChar, &PumpAtPowerOn, eFlash, sizeof(char), 0 }, /* 8 */
    { eChar, &FilterSetting, eFlash, sizeof(char), 0 }, /* 9 */
    { eChar, &DemodAlgorithm, eFlash, sizeof(char), 0 }, /* 10 */
    { eInt, &StreamDivider, eFlash, sizeof(int), 0 }, /* 11 */
    { eChar, &HcReportMode, eFlash, sizeof(char), 0 }, /* 12 */
    { eChar, &BaudRateCode, eFlash, sizeof(char), 0 }, /* 13 */
    { eChar, &NodeAddress, eFlash, sizeof(char), 0 }, /* 14 */
    { eFloat, &AmbientTempLow, eFlash, sizeof(float), 0 }, /* 15 */
    { eFloat, &AmbientTempHigh, eFlash, sizeof(float), 0 }, /* 16 */
    { eInt, &WarmUpTime, eFlash, sizeof(int), 0 }, /* 17 */
    { eInt, &ZeroInterval, eFlash, sizeof(int), 0 }, /* 18 */
    { eFloat, ZeroTempCoeff, eFlash, sizeof(float), NUM_ZERO_TC}, /* 19 */
    { eString12, FactoryText01, eFlash, 12, 0 }, /* 20 */
    { eInt, &DebugWord9, eRAM, sizeof(int), 0 }, /* 21 */
    { eChar, 0, eFlash, 0, 0 }
};
