#pragma once

// The record profile of the receive-side tests on a pseudo-terminal line.

#include <QByteArray>
#include <QString>

// Room at 5 (4 characters), name at 10 (8), recognition "12" at 1 (2), record length 15.
// Every other field that the decoder cuts starts at 1 with length 0; the incoming-call
// marker "K" never matches the empty incoming-call field.
inline const QByteArray kPtyLineProfile = "5,1,1,1,1,1,1,1,1,0,1,1,1,10,0,1,1,1\r\n"
                                          "4,0,0,0,0,0,0,0,0,0,0,0,0,8,0,2,0,0\r\n"
                                          "\"\",\"12\",,\"K\",15\r\n";
inline const QString kPtyLineProfileName = QStringLiteral("anlage.prf");
