// SPDX-License-Identifier: MIT
// Wardmon's mailbox link to the ORRA TSR: the handshake, the selector that maps the mailbox,
// the poll that turns its states into alert boxes, and the Request count. Kept apart from the
// window so that it also builds natively, over win16's own native build, for its fuzz target.
#include "mailbox_link.h"

#include "interrupt_numbers.h"

// ---- Link state (one set for each running copy) ----

DWORD dWinFlags;
short nHandler_Installed;
WORD wSegment;
WORD wOffset;
WORD wDataSelector;
WORD wSelector;
SelectorPointer<BYTE> pCH;
SelectorPointer<WORD> pPointer;
SelectorPointer<BYTE> pCHStr;
short nAlertBoxes;

static const char szAlertTitle[] = "KORVANT";
static const char szNamedAlertTitle[] = "VELDTAR";
static const char szPlainAlert[] =
    "Boot sector on diskette is infected!\n\nREMOVE THE DISKETTE IMMEDIATELY!";
static const char szRemove[] = "REMOVE THE DISKETTE IMMEDIATELY!";
static const char szInfectedWith[] = "Boot sector on diskette is infected with:\n";

// ---- The mailbox link ----

// Asks the resident program, through INT 2Ah, whether it is there and where its mailbox lies.
void TSR_Check(void) {
    Registers regs = {};
    regs.ax = 0x0200;
    regs.bl = CHECK_INTERRUPT;
    if (!Int86(INTERRUPT_DPMI, &regs))
        return;
    if (regs.cx == 0 && regs.dx == 0)
        return; // no real-mode handler: INT 2Ah is not issued

    regs.ax = CHECK_REQUEST;
    regs.bx = 0;
    Int86(CHECK_INTERRUPT, &regs);
    if (regs.bx != CHECK_ANSWER)
        return;

    nHandler_Installed = -1;
    wSegment = regs.cx;
    wOffset = regs.dx;
}

static DWORD MailboxBase(void) {
    return (DWORD)wSegment * 16 + wOffset;
}

void OpenMailbox(HWND hWnd) {
    dWinFlags = GetWinFlags();
    if (!(dWinFlags & WF_PMODE))
        return;

    TSR_Check();
    if (nHandler_Installed == 0)
        return;
    MapMailbox(hWnd);
}

void MapMailbox(HWND hWnd) {
    wDataSelector = GetDataSegmentSelector();
    wSelector = AllocSelector(wDataSelector);
    if (wSelector == 0)
        return;
    SetSelectorLimit(wSelector, 0xFFFF);
    SetSelectorBase(wSelector, MailboxBase());

    pCH = MakeSelectorPointer<BYTE>(wSelector, 0);
    WriteFar(pCH, MAILBOX_IDLE); // a state left from before the start is dropped

    SetTimer(hWnd, 1, 10, NULL);
}

// Copies the NUL-ended name at pCHStr into outstr, at most NAME_MAX_CHARS characters; a name
// that runs into the end of what the selector reaches ends there.
static void CopyName(char* outstr) {
    int i = 0;
    while (i < NAME_MAX_CHARS && !IsBadReadPtr(pCHStr, i + 1)) {
        BYTE ch = ReadFar(pCHStr + i);
        if (ch == 0)
            break;
        outstr[i++] = (char)ch;
    }
    outstr[i] = 0;
}

// Takes the alert that byte 0 holds for this copy: 255 replaces the state in one
// compare-and-swap, so that of several copies polling the mailbox only one shows it.
static BOOL TakeAlert(BYTE bState) {
    return CompareExchangeFar(pCH, bState, MAILBOX_TAKEN) == bState;
}

// Ends an alert whose box has been closed: 0 replaces 255 in one compare-and-swap, so that an
// alert the resident program stored while the box was open stays for the next poll.
static void ReleaseAlert(void) {
    CompareExchangeFar(pCH, MAILBOX_TAKEN, MAILBOX_IDLE);
}

// Shows an alert box and ends the alert once it is closed. The box's own message loop may
// destroy the window (End Task in the task list): CloseMailbox has then given the alert back
// and freed the selector, and nothing more is written to the mailbox.
static void ShowAlertBox(HWND hWnd, const char* szText, const char* szTitle) {
    nAlertBoxes++;
    MessageBox(hWnd, szText, szTitle, MB_OK | MB_ICONEXCLAMATION);
    nAlertBoxes--;
    if (wSelector != 0)
        ReleaseAlert();
}

static void ShowPlainAlert(HWND hWnd) {
    MessageBeep(0);
    MessageBeep(0);
    ShowAlertBox(hWnd, szPlainAlert, szAlertTitle);
}

static void ShowNamedAlert(HWND hWnd) {
    char outstr[NAME_MAX_CHARS + 1];
    char out[256];

    pPointer = FarCast<WORD>(pCH + offsetof(Mailbox, name_offset));
    WORD wNameOffset = ReadFar(pPointer);
    SetSelectorBase(wSelector, (DWORD)wSegment * 16 + wNameOffset);
    pCHStr = MakeSelectorPointer<BYTE>(wSelector, 0);
    CopyName(outstr);
    wsprintf(out, "%s%s\n\n%s", szInfectedWith, outstr, szRemove);
    SetSelectorBase(wSelector, MailboxBase()); // the selector shows the mailbox again

    ShowAlertBox(hWnd, out, szNamedAlertTitle);
}

void PollMailbox(HWND hWnd) {
    pCH = MakeSelectorPointer<BYTE>(wSelector, 0);
    if (ReadFar(pCH) == MAILBOX_INFECTED && TakeAlert(MAILBOX_INFECTED))
        ShowPlainAlert(hWnd);
    if (wSelector == 0)
        return; // the window was destroyed while the box was open: the mailbox is not mapped
    if (ReadFar(pCH) == MAILBOX_INFECTED_NAMED && TakeAlert(MAILBOX_INFECTED_NAMED))
        ShowNamedAlert(hWnd);
}

void BumpMailbox(void) {
    if (wSelector == 0)
        return;
    pPointer = MakeSelectorPointer<WORD>(wSelector, 0);
    IncrementFar(pPointer);
}

void CloseMailbox(HWND hWnd) {
    if (!(dWinFlags & WF_PMODE))
        return;
    if (wSelector != 0) {
        // Destroyed while an alert box is open: the alert this copy holds (255) goes back as
        // closing the box gives it back, or every other copy would stay quiet until the
        // resident program next stores a state. Otherwise nothing is written to the mailbox.
        if (nAlertBoxes != 0)
            ReleaseAlert();
        FreeSelector(wSelector);
        wSelector = 0;
    }
    KillTimer(hWnd, 1);
}
