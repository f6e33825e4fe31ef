// The selection tools' recordable actions.
export const SelectTool = Object.freeze({
  // Select All (selectAll true) or Deselect, as the action the history records.
  buildSelectAllAction(selectAll) {
    return {
      uf: 'set',
      actionDescriptor: {
        classID: 'setd',
        null: { t: 'obj ', v: [{ t: 'prop', v: { classID: 'Chnl', keyID: 'fsel' } }] },
        T: { t: 'enum', v: { Ordn: selectAll ? 'Al' : 'None' } },
      },
    };
  },
});
