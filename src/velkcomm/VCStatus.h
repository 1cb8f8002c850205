// Status codes of the velkcomm protocol: what an instrument puts into a NAK
// and what every protocol, device and client operation returns. Codes from 40
// up belong to the library's own numbering.
#pragma once

enum VCErrCode : int {
    e_vcerrUnknown = 0,  // no code was set
    e_vcerrSuccess = 1,
    e_vcerrNotConnected = 2,
    e_vcerrConnRejected = 3,
    e_vcerrUnknownMsgId = 4,
    e_vcerrUnknownConnInst = 5,
    e_vcerrUnknownService = 6,
    e_vcerrUnknownClass = 7,
    e_vcerrUnknownInstance = 8,
    e_vcerrUnknownAttribute = 9,
    e_vcerrInvalidLength = 10,
    e_vcerrParse = 11,
    e_vcerrIntegrity = 12,
    e_vcerrAccess = 13,
    e_vcerrUnsolicitedResponse = 14,
    e_vcerrParamRange = 15,
    e_vcerrNoRoom = 16,
    e_vcerrProtocolUnsupported = 17,
    e_vcerrFatal = 18,
    e_vcerrNoMemory = 19,
    e_vcerrNotImplemented = 20,
    e_vcerrNotAllowed = 21,
    e_vcerrNotIdentified = 22,
    e_vcerrNoData = 23,
    e_vcerrInterruptSync = 24,
    e_vcerrTimeout = 25,
    e_vcerrCommFailure = 26,
    e_vcerrFileIO = 32,
    e_vcerrUnsupportedFeature = 33
};
