/*
 * Sets the flag once and emits endingBegan only on the first call.
 */
#include "supervision/ProgramEnd.h"

void ProgramEnd::end()
{
    if (m_ending)
        return;
    m_ending = true;
    emit endingBegan();
}
