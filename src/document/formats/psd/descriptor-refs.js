// References inside descriptors: the `null` key of most recorded actions
// names what the action works on.

// {t: "obj ", v: [one item]}: the class itself, or with useTargetEnum the
// targeted (currently selected) object of that class.
export function buildTargetRef(classId, useTargetEnum) {
  const item = useTargetEnum
    ? { t: 'Enmr', v: { classID: classId, typeID: 'Ordn', enum: 'Trgt' } }
    : { t: 'Clss', v: { classID: classId } };
  return { t: 'obj ', v: [item] };
}
