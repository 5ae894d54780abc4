// SPDX-License-Identifier: MIT
// Wardmon's link to the ORRA TSR (mailbox_link.cpp): the handshake, the selector that maps the
// mailbox, the poll that turns its states into alert boxes, and the Request count. Its state is
// one set of globals for each running copy, here so that the mailbox fuzz target, which builds
// the link natively, sets it up as the handshake would and drives the real procedures.
#pragma once

#include <windows.h>

#include "orra_handshake.h"
#include "orra_mailbox.h"
#include "win16.h"

#define NAME_MAX_CHARS 127

extern DWORD dWinFlags;
extern short nHandler_Installed;
extern WORD wSegment; // where the handshake found the mailbox
extern WORD wOffset;
extern WORD wDataSelector;
extern WORD wSelector; // maps the mailbox; 0 while none is mapped
extern SelectorPointer<BYTE> pCH;
extern SelectorPointer<WORD> pPointer;
extern SelectorPointer<BYTE> pCHStr;
extern short nAlertBoxes; // alert boxes of this copy open now: while one is, byte 0 holds 255

void TSR_Check(void);
void OpenMailbox(HWND hWnd);
// The part of OpenMailbox after TSR_Check found the resident: the mailbox mapped through a
// selector of its own and set idle, and the poll timer started.
void MapMailbox(HWND hWnd);
void PollMailbox(HWND hWnd);
void BumpMailbox(void);
void CloseMailbox(HWND hWnd);
