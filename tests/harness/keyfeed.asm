; SPDX-License-Identifier: MIT
; KEYFEED.COM: a test-only TSR that plays a key script to the next program and dumps the screen.
;   KEYFEED FILE   load FILE (16-bit little-endian key words, as INT 16h AH=00h returns them:
;                  scan code high, character low) and stay resident; when a copy is resident
;                  already, load FILE into that copy and start it afresh (dumps from S000.SCR),
;                  so that one DOSBox start plays many scripts
; Every INT 16h read (AH=00h or 10h) first dumps the screen to Snnn.SCR (nnn counting from 000),
; then puts the next key of the script into the BIOS buffer and lets the BIOS return it. A key
; that the BIOS drops for that read (AH=00h returns no key of the larger keyboard: F11, F12,
; Ctrl-Up, Alt-Home, ...) is gone as on the PC, and the same read gets the key after it. A read
; after the last key ends the program with exit code 254 instead of waiting for ever. The first
; program end (INT 21h AH=4Ch) after the first key dumps the screen to END.SCR.
; A dump is the 4000 bytes of the text page (B000h in video mode 7, else B800h), then the cursor
; column and row (from 0) and the cursor's start and end scan lines.
        cpu 386
        org 100h

MAX_KEYS        equ 512
SCRIPT_EXHAUSTED equ 254

start:  jmp install

; ---- resident part -------------------------------------------------------------------------
marker          db "KEYFEED"            ; lets a later start find the resident copy
old_int16       dd 0
old_int21       dd 0
key_count       dw 0
next_key        dw 0
end_dumped      db 0
dump_name       db "S000.SCR", 0
end_name        db "END.SCR", 0
trailer         db 0, 0, 0, 0

int16_handler:
        cmp ah, 00h
        je .read
        cmp ah, 10h
        je .read
        jmp far [cs:old_int16]
.read:  push ax
        push bx
        push cx
        push dx
        push ds
        push cs
        pop ds
        mov dx, dump_name
        call dump_screen
        call advance_dump_name
        mov bx, sp
        mov dx, [ss:bx + 8]             ; the read's function, AH=00h or 10h, as it came
.feed:  mov bx, [next_key]
        cmp bx, [key_count]
        jae .exhausted
        inc word [next_key]
        shl bx, 1
        mov cx, [key_script + bx]
        mov ah, 05h                     ; store the key in the BIOS buffer
        pushf
        call far [old_int16]
        mov ah, dh                      ; the read's own check (01h or 11h) drops what the read
        inc ah                          ; would drop, and says whether a key is left
        pushf
        call far [old_int16]
        jz .feed
        pop ds
        pop dx
        pop cx
        pop bx
        pop ax
        jmp far [cs:old_int16]          ; the BIOS read returns it
.exhausted:
        mov ax, 4C00h | SCRIPT_EXHAUSTED
        int 21h

int21_handler:
        cmp ah, 4Ch
        jne .chain
        cmp word [cs:next_key], 0
        je .chain
        cmp byte [cs:end_dumped], 0
        jne .chain
        mov byte [cs:end_dumped], 1
        push ax
        push bx
        push cx
        push dx
        push ds
        push cs
        pop ds
        mov dx, end_name
        call dump_screen
        pop ds
        pop dx
        pop cx
        pop bx
        pop ax
.chain: jmp far [cs:old_int21]

; Writes the text page and the cursor trailer to the file named at DS:DX (DS = CS).
dump_screen:
        push es
        push si
        mov ah, 3Ch
        xor cx, cx
        pushf
        call far [old_int21]
        jc .done
        mov bx, ax
        mov ax, 40h                     ; BIOS data area
        mov es, ax
        mov al, [es:50h]                ; cursor column and row of page 0
        mov [trailer], al
        mov al, [es:51h]
        mov [trailer + 1], al
        mov al, [es:61h]                ; cursor start and end scan lines
        mov [trailer + 2], al
        mov al, [es:60h]
        mov [trailer + 3], al
        mov si, 0B800h
        cmp byte [es:49h], 7
        jne .write
        mov si, 0B000h
.write: push ds
        mov ds, si
        xor dx, dx
        mov cx, 4000
        mov ah, 40h
        pushf
        call far [cs:old_int21]
        pop ds
        mov dx, trailer
        mov cx, 4
        mov ah, 40h
        pushf
        call far [old_int21]
        mov ah, 3Eh
        pushf
        call far [old_int21]
.done:  pop si
        pop es
        ret

; S000.SCR, S001.SCR, ...: counts the three digits of the name up by one.
advance_dump_name:
        mov bx, dump_name + 3
.carry: inc byte [bx]
        cmp byte [bx], '9'
        jbe .done
        mov byte [bx], '0'
        dec bx
        cmp bx, dump_name
        ja .carry
.done:  ret

key_script:     times MAX_KEYS dw 0
resident_end:

; ---- transient part ------------------------------------------------------------------------
install:
        mov si, 81h                     ; the file name: the tail without its leading blanks
.skip:  cmp byte [si], ' '
        jne .name
        inc si
        jmp .skip
.name:  mov dx, si
.find:  cmp byte [si], ' '
        jbe .cut
        inc si
        jmp .find
.cut:   mov byte [si], 0
        mov bp, dx
        mov ax, 3516h                   ; a resident copy takes the script itself
        int 21h
        mov di, marker
        mov si, marker
        mov cx, 7
        repe cmpsb
        jne .load
        call load_script
        mov ax, 4C00h
        int 21h
.load:  push cs
        pop es
        call load_script
        mov ax, 3516h
        int 21h
        mov [old_int16], bx
        mov [old_int16 + 2], es
        mov ax, 3521h
        int 21h
        mov [old_int21], bx
        mov [old_int21 + 2], es
        mov ax, 2516h
        mov dx, int16_handler
        int 21h
        mov ax, 2521h
        mov dx, int21_handler
        int 21h
        xor bx, bx                      ; handles 0 to 4 would be shared with later programs
.close: mov ah, 3Eh
        int 21h
        inc bx
        cmp bx, 5
        jb .close
        mov dx, (resident_end - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h

; Reads the script named at DS:BP into the copy at ES and starts that copy afresh.
load_script:
        mov dx, bp
        mov ax, 3D00h
        int 21h
        jc .fail
        mov bx, ax
        push ds
        push es
        pop ds
        mov ah, 3Fh
        mov cx, MAX_KEYS * 2
        mov dx, key_script
        int 21h
        pop ds
        jc .fail
        shr ax, 1
        mov [es:key_count], ax
        mov word [es:next_key], 0
        mov byte [es:end_dumped], 0
        mov word [es:dump_name + 1], "00"
        mov byte [es:dump_name + 3], "0"
        mov ah, 3Eh
        int 21h
        ret
.fail:  mov dx, fail_text
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

fail_text       db "KEYFEED: cannot read the key script", 13, 10, "$"
