local list = ListInt()
for i = 1, 5 do list:Add(i * i) end
list:Insert(0, -1)
list:RemoveAt(2)
list[1] = 7
local t = list:ToTable()
local dict = DictIntStr()
dict:Add(1, "one")
dict:set_Item(2, "two")
local found, value = dict:TryGetValue(2)
dict:Remove(1)
local bag = Bag()
bag.label = "box"
bag.items = {3, 2, 1}
return #t, found, value, bag.label, #bag.items, list:Count(), dict:ContainsKey(1)
