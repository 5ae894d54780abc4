; SPDX-License-Identifier: MIT
; WARDSENS.COM: the WARDEN Sensor stand-in as a DOS TSR. It hooks INT 21h and INT 12h and
; answers the sensor control link with the constants that WDSET is built with:
;   WARDSENS [HHHH]   install, with the switch word HHHH (hexadecimal, default FBFF);
;                     a second copy is refused with exit code 1
;   WARDSENS /Q       print the live word read back through the control link, and the call
;                     counters of the installed copy: "word=HHHH sets=HHHH confirms=HHHH";
;                     exit code 1 when no sensor answers
;   WARDSENS /R HHHH  give the installed copy the switch word HHHH and count its calls from zero
;                     again, so that one DOS session serves many runs; exit code 1 when none is
;                     installed
        cpu 386
        org 100h

%include "sensor_protocol.inc"

DEFAULT_WORD    equ 0FBFFh

start:  jmp install

; ---- resident part -------------------------------------------------------------------------
marker          db "WARDSENS"           ; lets /Q recognise the installed copy's data
old_int21       dd 0
old_int12       dd 0
switch_word     dw DEFAULT_WORD
set_calls       dw 0
confirmations   dw 0                    ; INT 12h AH=33h calls that followed a set with its word

; A query is answered with the word and the presence mark; a set takes BX and leaves every
; register as it came, so the INT 12h call that follows carries the word again.
int21_handler:
        cmp ax, SENSOR_FUNCTION
        jne .chain
        cmp dx, QUERY_SIGNATURE
        je .query
        cmp dx, SET_SIGNATURE
        je .set
.chain: jmp far [cs:old_int21]
.query: mov bx, [cs:switch_word]
        mov dh, PRESENCE_MARK
        iret
.set:   mov [cs:switch_word], bx
        inc word [cs:set_calls]
        iret

; The call after a set is counted when it carries the set's word, then goes on to the BIOS.
int12_handler:
        cmp ah, SENSOR_CONFIRM_FUNCTION
        jne .chain
        cmp dx, SET_SIGNATURE
        jne .chain
        cmp bx, [cs:switch_word]
        jne .chain
        inc word [cs:confirmations]
.chain: jmp far [cs:old_int12]

resident_end:

; ---- transient part ------------------------------------------------------------------------
install:
        call skip_blanks
        cmp byte [si], '/'
        jne .not_option
        mov al, [si + 1]
        and al, 0DFh                    ; fold to upper case
        cmp al, 'Q'
        je report
        cmp al, 'R'
        je reset
        jmp usage
.not_option:
        cmp byte [si], 0Dh
        je .have_word
        call parse_hex
        jc usage
        mov [switch_word], ax
.have_word:
        call query_sensor
        jnc .free
        mov dx, already_text
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h
.free:  mov ax, 3521h
        int 21h
        mov [old_int21], bx
        mov [old_int21 + 2], es
        mov ax, 3512h
        int 21h
        mov [old_int12], bx
        mov [old_int12 + 2], es
        mov ax, 2521h
        mov dx, int21_handler
        int 21h
        mov ax, 2512h
        mov dx, int12_handler
        int 21h
        mov dx, installed_text
        mov ah, 09h
        int 21h
        mov ax, [switch_word]
        call print_hex
        mov dx, end_of_line
        mov ah, 09h
        int 21h
        ; Handles 0 to 4 are closed before going resident: left open, they would share the
        ; file position of a later program's redirected output with this copy.
        xor bx, bx
.close: mov ah, 3Eh
        int 21h
        inc bx
        cmp bx, 5
        jb .close
        mov es, [2Ch]                   ; the environment is not needed any more
        mov ah, 49h
        int 21h
        mov dx, (resident_end - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h

; /Q: the word through the control link, the counters from the installed copy's data, which
; lies in the segment that the INT 12h vector points to.
report:
        call query_sensor
        jnc .absent
        push bx
        mov dx, word_text
        mov ah, 09h
        int 21h
        pop ax
        call print_hex
        call installed_copy
        jne .done
        mov dx, sets_text
        mov ah, 09h
        int 21h
        mov ax, [es:set_calls]
        call print_hex
        mov dx, confirms_text
        mov ah, 09h
        int 21h
        mov ax, [es:confirmations]
        call print_hex
.done:  mov dx, end_of_line
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
.absent:
absent: mov dx, absent_text
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

reset:  add si, 2
.blank: cmp byte [si], ' '
        jne .word
        inc si
        jmp .blank
.word:  call parse_hex
        jc usage
        push ax
        call installed_copy
        pop ax
        jne absent
        mov [es:switch_word], ax
        mov word [es:set_calls], 0
        mov word [es:confirmations], 0
        mov ax, 4C00h
        int 21h

; ES to the installed copy's segment, which the INT 12h vector points to; ZF set when its data
; is there.
installed_copy:
        mov ax, 3512h
        int 21h
        mov di, marker
        mov si, marker
        mov cx, 8
        repe cmpsb
        ret

usage:  mov dx, usage_text
        mov ah, 09h
        int 21h
        mov ax, 4C02h
        int 21h

; Carry set and BX = the word when a sensor answers the query.
query_sensor:
        mov ax, SENSOR_FUNCTION
        mov dx, QUERY_SIGNATURE
        int 21h
        cmp dh, PRESENCE_MARK
        jne .no
        stc
        ret
.no:    clc
        ret

; SI to the first character of the command tail that is no blank or tab.
skip_blanks:
        mov si, 81h
.next:  cmp byte [si], ' '
        je .skip
        cmp byte [si], 9
        jne .done
.skip:  inc si
        jmp .next
.done:  ret

; One to four hexadecimal digits at SI, ended by the end of the tail, into AX; carry on error.
parse_hex:
        xor dx, dx
        xor cx, cx
.digit: mov al, [si]
        cmp al, 0Dh
        je .end
        cmp al, ' '
        je .end
        sub al, '0'
        cmp al, 9
        jbe .add
        and al, 0DFh                    ; 'a'-'0' folds onto 'A'-'0'
        sub al, 'A' - '0'
        cmp al, 5
        ja .bad
        add al, 10
.add:   shl dx, 4
        or dl, al
        inc si
        inc cx
        cmp cx, 4
        jbe .digit
.bad:   stc
        ret
.end:   jcxz .bad
        mov ax, dx
        clc
        ret

; AX as four hexadecimal digits on standard output.
print_hex:
        mov cx, 4
.digit: rol ax, 4
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '9' - 1
.put:   mov dl, al
        mov ah, 02h
        int 21h
        pop ax
        loop .digit
        ret

installed_text  db "WARDEN Sensor installed, switch word $"
already_text    db "A WARDEN Sensor is already installed.", 13, 10, "$"
absent_text     db "No WARDEN Sensor answers.", 13, 10, "$"
word_text       db "word=$"
sets_text       db " sets=$"
confirms_text   db " confirms=$"
end_of_line     db 13, 10, "$"
usage_text      db "usage: WARDSENS [HHHH] | WARDSENS /Q | WARDSENS /R HHHH", 13, 10, "$"
