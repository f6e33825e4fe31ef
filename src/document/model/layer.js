// One entry of a document's flat layer list: pixels as an RGBA record
// (`buffer` over `rect`, in document pixels), how it blends, its masks, and the
// PSD additional-information blocks by four-character key (`add`), which say
// what kind of layer it is.
import { Rect } from '../../core/rect.js';

// Where an entry sits in the group structure (the PSD section divider types).
export const SectionType = Object.freeze({ NORMAL: 0, OPEN_GROUP: 1, CLOSED_GROUP: 2, GROUP_END: 3 });

// Lock bits that keep tools off the pixels: composite (1) and everything (31).
const PIXEL_LOCKS = (1 << 1) | (1 << 31);

// What a tool paints on.
export const PixelContent = Object.freeze({ PIXELS: 0, MASK: 1, SMART_FILTER_MASK: 3 });

export class Layer {
  constructor({ name = '', rect = new Rect(), buffer = null } = {}) {
    this.name = name;
    this.rect = Rect.from(rect);
    // RGBA bytes, straight alpha, rect.width × rect.height pixels; null while the layer has none.
    this.buffer = buffer;
    this.blendMode = 'norm';
    // 0 to 255, as PSD keeps it.
    this.opacity = 255;
    this.visible = true;
    this.isClippingMask = false;
    this.sectionType = SectionType.NORMAL;
    this.locks = 0;
    this.add = {};
    // {channel, rect, defaultColor} or null.
    this.mask = null;
    this.smartFilterMask = null;
    this.pixelContent = PixelContent.PIXELS;
  }

  getMask() {
    return this.mask ?? null;
  }

  isGroup() {
    return this.sectionType === SectionType.OPEN_GROUP || this.sectionType === SectionType.CLOSED_GROUP;
  }

  isGroupEnd() {
    return this.sectionType === SectionType.GROUP_END;
  }

  isTextLayer() {
    return this.add.TySh != null;
  }

  isSmartObject() {
    return this.add.placedData != null;
  }

  hasPixels() {
    return this.buffer != null && !this.rect.isEmpty();
  }

  isPixelLocked() {
    return (this.locks & PIXEL_LOCKS) !== 0;
  }

  // The surface the edit target names exists.
  hasEditSurface() {
    if (this.pixelContent === PixelContent.MASK) return this.getMask() != null;
    if (this.pixelContent === PixelContent.SMART_FILTER_MASK) return this.smartFilterMask != null;
    return this.hasPixels();
  }
}
