#pragma once

#include <QString>

// The English text of a CAPI info or reason value, as shown in the record list; "No additional
// information" for a value without a text (0x0000 among them). "Normal call clearing" (0x3490)
// is the one text that means a handset took the call.
QString Capi_Info_Text(qint16 value);
