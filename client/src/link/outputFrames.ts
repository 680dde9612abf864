// Terminal output that comes as binary frames, from a host whose `welcome` offers it
// (`binary_output`) and that the client asked with `output_binary`. The text travels as it is,
// with no JSON escaping to parse, and the terminal is written its bytes. The layout:
//
//   byte 0       1 for `output`, 2 for `scrollback`
//   bytes 1-4    the UTF-16 length of the data, big-endian
//   byte 5       N, the length of the session id in bytes
//   N bytes      the session id
//   the rest     the data, UTF-8
//
// DOM-free.

/**
 * What a binary output frame stands for: the message a host without binary frames sends. Its
 * `data` is decoded from the bytes the first time it is read: the terminal is written the bytes,
 * and in a stream nothing else reads most frames' text.
 */
export interface BinaryOutputMessage {
  type: 'output' | 'scrollback';
  session_id: string;
  readonly data: string;
  /** The data as it came, UTF-8: a view on the frame. */
  bytes: Uint8Array;
  /**
   * The data's UTF-16 length as the host counted it, which is what it expects acknowledged. A
   * decoder that replaced malformed bytes differently would see another length.
   */
  units: number;
}

const HEADER_BYTES = 6;
const KINDS = [undefined, 'output', 'scrollback'] as const;
const decoder = new TextDecoder();

/** The message a binary frame carries; null when it is not a well-formed output frame. */
export function readOutputFrame(frame: ArrayBuffer): BinaryOutputMessage | null {
  const all = new Uint8Array(frame);
  if (all.length < HEADER_BYTES) return null;
  const type = KINDS[all[0]];
  if (type === undefined) return null;
  const units = ((all[1] << 24) >>> 0) + (all[2] << 16) + (all[3] << 8) + all[4];
  const idEnd = HEADER_BYTES + all[5];
  if (all.length < idEnd) return null;
  const bytes = all.subarray(idEnd);
  let text: string | undefined;
  return {
    type,
    session_id: decoder.decode(all.subarray(HEADER_BYTES, idEnd)),
    get data() {
      return (text ??= decoder.decode(bytes));
    },
    bytes,
    units,
  };
}
